import QtQuick
import Vellora

// Tells a reading view that the book it shows is gone: another one has started to open, or the
// book was closed. The view then drops what it shows and what it was waiting for. GUI thread only.
QtObject {
    id: watcher

    signal bookGone()

    readonly property Connections _bookConnections: Connections {
        target: Book
        function onLoadingChanged() {
            if (Book.loading)
                watcher.bookGone()
        }
        function onBookChanged() {
            if (!Book.hasBook)
                watcher.bookGone()
        }
    }
}
