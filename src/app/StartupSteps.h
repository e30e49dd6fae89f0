#pragma once

// The steps of start-up that decide something, kept out of main() so that they can be tested.
// GUI thread only.

#include <QList>
#include <QRect>
#include <QSGRendererInterface>
#include <QString>
#include <QStringList>

class UiState;

namespace StartupSteps {

// Whether the user's home folder is known, and what to log about it.
struct HomeFolder {
    bool known = true;
    QStringList warnings; // empty when HOME and the XDG folders were fine
};
// Before the application object exists. HOME unset, empty or not an absolute path would put the
// settings store and the cache under "/" (or under the working folder): the home folder the
// user database names for this user becomes HOME instead, as a login does. When it names none
// that exists (or "/"), HOME is left as it is, the home folder counts as unknown, and the caller
// keeps nothing on disk. An XDG_CONFIG_HOME or XDG_CACHE_HOME that is not an absolute path is
// dropped, as the XDG base directory rules ask, so that the folder under HOME is used.
HomeFolder settleHomeFolder();

// Where the settings store lives: "Vellora/Vellora.ini" in the user's configuration folder, the
// file QSettings keeps for that organisation and application in INI format.
QString settingsStorePath();

// A first argument naming an existing file or folder becomes the last file path, made absolute so
// that a later run started elsewhere still finds it. Other arguments are ignored; a missing path
// leaves the stored value alone.
void rememberCommandLineBook(const QStringList& arguments, UiState& uiState);

// The program's arguments (argv after the application object took its own), each decoded the way
// the platform encodes file names (QFile::decodeName). A book path whose bytes do not survive
// decoding (not UTF-8, where Qt decodes file names as UTF-8) cannot be opened by any Qt file call:
// that is logged as a warning instead of failing without a word.
QStringList decodedArguments(int argc, const char* const* argv);

// Makes the stored window geometry one the screens can show, given their available areas: the
// size at most the largest area's (a size of zero or less takes the default first), and a saved
// position that keeps the window's top-left corner on an area, moved left or up as far as needed
// for the window to fit there; a position on no area becomes -1, -1 (none saved). A window of
// 200000 x 200000 pixels would otherwise ask for images past every limit at each start. Every
// change is logged as a warning; without screens nothing changes.
void fitWindowToScreens(UiState& uiState, const QList<QRect>& availableAreas);

// Whether a saved window position counts as on the screens by the rule above: its top-left corner
// lies on one of the available areas.
bool isOnScreens(const QPoint& place, const QList<QRect>& availableAreas);

// The available areas of the screens now attached (without their panels and docks).
QList<QRect> availableScreenAreas();

// The name the start-up line "Rendering API: %s" gives the graphics interface.
const char* renderingApiName(QSGRendererInterface::GraphicsApi api);

} // namespace StartupSteps
