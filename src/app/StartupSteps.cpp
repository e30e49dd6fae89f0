/*
 * Settles start-up choices before and after the application object exists. It repairs HOME and the
 * XDG folders from the environment and the user database, names the settings store's path, decodes
 * argv and remembers a book named on the command line, and clamps the stored window geometry to
 * the screens. The window functions share areaHolding, so clamping and isOnScreens judge a
 * position by the same rule. settingsStorePath reads the environment that settleHomeFolder leaves,
 * so settleHomeFolder comes first.
 */
#include "StartupSteps.h"

#include "UiState.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// The first area containing the point, so with overlapping screens the earlier one in the list
// wins; end() when none holds it.
QList<QRect>::const_iterator areaHolding(const QPoint& place, const QList<QRect>& areas)
{
    return std::find_if(areas.cbegin(), areas.cend(), [place](const QRect& area) { return area.contains(place); });
}

} // namespace

namespace StartupSteps {

HomeFolder settleHomeFolder()
{
    HomeFolder result;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray value = qgetenv(name);
        // An empty value is left set; only a non-empty relative one is removed and reported.
        if (!value.isEmpty() && !value.startsWith('/')) {
            qunsetenv(name);
            result.warnings.append(QStringLiteral("%1 (%2) is not an absolute path; it is ignored")
                                       .arg(QLatin1String(name), QFile::decodeName(value)));
        }
    }
    const QByteArray home = qgetenv("HOME");
    // An absolute HOME is kept even when no folder exists there.
    if (home.startsWith('/'))
        return result;
    const QString why = home.isEmpty() ? QStringLiteral("HOME is not set")
                                       : QStringLiteral("HOME (%1) is not an absolute path").arg(QFile::decodeName(home));
    QByteArray databaseHome;
    struct passwd entry {};
    struct passwd* found = nullptr;
    // If the entry's strings need more than 16384 bytes, getpwuid_r fails and the database counts
    // as giving no folder.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        databaseHome = found->pw_dir;
    const QString folder = QFile::decodeName(databaseHome);
    // "/" is refused like a missing folder, since it would put the store and cache at the root.
    if (databaseHome.startsWith('/') && databaseHome != "/" && QFileInfo(folder).isDir()) {
        qputenv("HOME", databaseHome);
        result.warnings.append(QStringLiteral("%1; using %2, the home folder the user database gives").arg(why, folder));
        return result;
    }
    result.known = false;
    result.warnings.append(QStringLiteral("%1, and the user database gives no home folder that exists; settings and "
                                          "downloaded pictures are not kept on disk").arg(why));
    return result;
}

QString settingsStorePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Empty when Qt knows no configuration folder.
    return config.isEmpty() ? QString() : config + QStringLiteral("/Vellora/Vellora.ini");
}

void rememberCommandLineBook(const QStringList& arguments, UiState& uiState)
{
    if (arguments.size() > 1 && QFileInfo::exists(arguments.at(1)))
        uiState.setLastFilePath(QFileInfo(arguments.at(1)).absoluteFilePath());
}

QStringList decodedArguments(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        arguments.append(QFile::decodeName(bytes));
        // Only the book argument is checked: bytes that are not valid UTF-8 decode to replacement
        // characters, so encoding them again gives different bytes.
        if (i == 1 && QFile::encodeName(arguments.last()) != bytes) {
            qWarning().noquote() << "The book named on the command line cannot be opened: its name is not valid"
                                 << "in the file name encoding:" << arguments.last();
        }
    }
    return arguments;
}

void fitWindowToScreens(UiState& uiState, const QList<QRect>& availableAreas)
{
    QSize largest;
    // Width and height are maximised separately: areas of 1920x1080 and 1080x1920 give 1920x1920.
    for (const QRect& area : availableAreas)
        largest = largest.expandedTo(area.size());
    // A default QSize is invalid and counts as empty, so no screens, or only zero-sized ones,
    // change nothing.
    if (largest.isEmpty())
        return;

    const QSize stored(uiState.windowWidth(), uiState.windowHeight());
    // With largest 1920x1200, a stored 0 x 5000 takes the default width and a height of 1200, then
    // both are bounded by largest.
    const QSize size = QSize(stored.width() > 0 ? stored.width() : UiState::kDefaultWindowWidth,
                             stored.height() > 0 ? stored.height() : UiState::kDefaultWindowHeight)
                           .boundedTo(largest);
    if (size != stored) {
        qWarning() << "Stored window size" << stored << "does not fit the screens; using" << size;
        uiState.setWindowWidth(size.width());
        uiState.setWindowHeight(size.height());
    }

    const QPoint place(uiState.windowX(), uiState.windowY());
    // -1, -1 means no saved position, so there is nothing to check.
    if (place == QPoint(-1, -1))
        return;
    QPoint fitted(-1, -1);
    const auto home = areaHolding(place, availableAreas);
    if (home != availableAreas.cend()) {
        // The lower bound last: an area smaller than the window holds it at the area's corner.
        fitted.setX(std::max(home->left(), std::min(place.x(), home->left() + home->width() - size.width())));
        fitted.setY(std::max(home->top(), std::min(place.y(), home->top() + home->height() - size.height())));
    }
    // fitted stays -1, -1 when no area holds the corner, so the position is cleared.
    if (fitted != place) {
        qWarning() << "Stored window position" << place << "does not fit the screens; using" << fitted;
        uiState.setWindowX(fitted.x());
        uiState.setWindowY(fitted.y());
    }
}

bool isOnScreens(const QPoint& place, const QList<QRect>& availableAreas)
{
    return areaHolding(place, availableAreas) != availableAreas.cend();
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

const char* renderingApiName(QSGRendererInterface::GraphicsApi api)
{
    // By value: Qt 6.4 does not yet name Direct3D 12 (8).
    switch (int(api)) {
    case 1: return "Software";
    case 3: return "OpenGL";
    case 4: return "Direct3D 11";
    case 5: return "Vulkan";
    case 6: return "Metal";
    case 7: return "Null";
    case 8: return "Direct3D 12";
    }
    // Any value not listed, including ones the enum may gain, is reported as "Unknown".
    return "Unknown";
}

} // namespace StartupSteps
