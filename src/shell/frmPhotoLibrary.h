// "Puzzles": the puzzle library. Every photo puzzle of the puzzles folder,
// last played first, with its thumbnail, pieces, progress, time played and
// last played; open one, start a new one, restart or remove one (asking
// first). Saves that cannot be read are listed with what is wrong with them.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "game/DialogService.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TfrmPhotoLibrary : public QDialog {
public:
    explicit TfrmPhotoLibrary(const std::string& folder, QWidget* parent = nullptr);

    // What the window was closed with: Open with the puzzle's folder, NewPuzzle, or Close.
    const TPhotoLibraryRequest& Request() const { return FRequest; }

    // Reads the folder again and lists it, keeping the selected puzzle when it is still there.
    void Refresh();
    // The folder of the selected row ("" for none or the puzzles folder's own problem).
    std::string SelectedFolder() const;
    // The row of a folder, -1 when not listed.
    int RowOf(const std::string& folder) const;

    void reject() override;

    QTreeWidget* lvPuzzles = nullptr;
    QLabel* lblEmpty = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnRestart = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnClose = nullptr;

private:
    struct TRow {
        std::string Folder; // empty: nothing can be done with it
        std::string Name;
        std::string Picture; // the user's picture, for the confirmations
        bool Problem = false;
    };
    const TRow* Selected() const;
    void SelectionChanged();
    void OpenSelected();
    void NewPuzzle();
    void RestartSelected();
    void RemoveSelected();
    // Asks first (action is the button that goes ahead); a save that cannot
    // be changed is reported naming its file; the list is read again.
    void AskAndDo(const QString& caption, const QString& text, const QString& details, const QString& action,
                  const std::function<void()>& work);

    std::string FFolder;
    std::vector<TRow> FRows;
    TPhotoLibraryRequest FRequest;
};
