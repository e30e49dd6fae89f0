pragma Singleton
import QtQuick
// Only QtQuick, as the palettes: importing the module here would make the module's singletons wait
// on each other (Qt 6.4 reports a cyclic dependency).

// The sizes of the interface's text, glyphs and rounded corners, named by what they are for, so
// that views of the same kind keep the same look. Colours and the bars' sizes are ThemeManager's;
// the book's own text follows the reading settings, not these. GUI thread only.
QtObject {
    component TextSizes: QtObject {
        // Chunk numbers that debug builds draw over the page.
        readonly property int debugLabel: 10
        // Small print: the page counter, a setting's description, colour codes.
        readonly property int caption: 11
        // Secondary facts beside a label: a slider's value, a book's author and progress.
        readonly property int detail: 12
        // A control's name and the heading of a panel or a section.
        readonly property int label: 13
        // Running text, list titles and button labels.
        readonly property int body: 14
        // The one message of a dialog, and the sample of reading text.
        readonly property int message: 15
        // The bar's title and clock, a dialog's title.
        readonly property int title: 16
        // The application's name at the head of the side bar.
        readonly property int brand: 18
    }

    // Glyphs of the icon font.
    component IconSizes: QtObject {
        // Toggles and signs in the status bar; a flat button's glyph unless it says otherwise.
        readonly property int status: 16
        // A side action: closing a panel, the second glyph of a side-bar row.
        readonly property int action: 18
        // The action at the end of a list row.
        readonly property int rowAction: 20
        // The menu button and the side bar's rows.
        readonly property int navigation: 24
    }

    // Corner radii. Round knobs and pill-shaped tracks take half their height instead.
    component Radii: QtObject {
        // A slider's groove.
        readonly property int groove: 2
        // Small marks: a scroll bar's thumb, a colour swatch, a chip.
        readonly property int mark: 3
        readonly property int button: 4
        // A row of a list of cards.
        readonly property int card: 4
        // A framed box inside a page.
        readonly property int panel: 6
        // Dialogs and floating panels.
        readonly property int popup: 8
    }

    readonly property TextSizes text: TextSizes {}
    readonly property IconSizes icon: IconSizes {}
    readonly property Radii radius: Radii {}
}
