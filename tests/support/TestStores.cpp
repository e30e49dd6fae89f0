/*
 * Hands out distinct ini paths inside one temporary folder that lasts the program run.
 */
#include "TestStores.h"

#include <QTemporaryDir>

namespace TestStores {

QString freshPath()
{
    static QTemporaryDir folder;
    static int count = 0;
    // The first call gives store1.ini, the next store2.ini.
    return folder.filePath(QStringLiteral("store%1.ini").arg(++count));
}

} // namespace TestStores
