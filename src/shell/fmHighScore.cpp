/*
 * Shows the occupied places of one score category as rows of number, name and time. The
 * constructor sets up an empty list, and Fill can run again for another category because it starts
 * by clearing the rows.
 */
#include "shell/fmHighScore.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "framework/uQXFunc.h"
#include "package/HighScore.h"

TfmHighScore::TfmHighScore(QWidget* parent) : TGameDialog("High Score", 425, 283, parent) {
    lvScores = new QTreeWidget(this);
    lvScores->setGeometry(4, 4, 417, 240);
    lvScores->setColumnCount(3);
    lvScores->setHeaderLabels({QStringLiteral("No"), QStringLiteral("Name"), QStringLiteral("Time")});
    lvScores->setRootIsDecorated(false);
    lvScores->setItemsExpandable(false);
    lvScores->setSelectionMode(QAbstractItemView::SingleSelection);
    lvScores->setAllColumnsShowFocus(true);
    lvScores->header()->setSectionsMovable(false);
    lvScores->header()->setStretchLastSection(false);
    lvScores->setColumnWidth(0, 40);
    lvScores->setColumnWidth(1, 250);
    lvScores->setColumnWidth(2, 120);
    lvScores->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    lvScores->setAccessibleName(QStringLiteral("High scores"));
    lvScores->setAccessibleDescription(QStringLiteral("The ten best times: place, name and time"));
    btnOk = AddResultButton(this, QStringLiteral("OK"), TModalResult::mrOk, 175, 252, 75, 25);
    btnOk->setDefault(true);
}

void TfmHighScore::Fill(const THighScore& table, uint8_t category) {
    lvScores->clear();
    for (int32_t position = 0; position < kHighScorePlaces; ++position) {
        const THighScoreData entry = table.GetEntry(category, position);
        // A time of -1 marks a free place. It is skipped rather than ending the loop, so a later
        // place keeps its own number: with places 0 and 2 taken, the rows read 1 and 3.
        if (entry.Time == -1) continue;
        auto* row = new QTreeWidgetItem(lvScores); // owned by the list
        row->setText(0, QString::number(position + 1));
        row->setText(1, FromWindows1252(entry.Name));
        row->setText(2, QString::fromStdString(ClockText(entry.Time)));
        row->setTextAlignment(2, Qt::AlignCenter);
    }
    // Clears the current row, so the fill itself singles out no place.
    lvScores->setCurrentItem(nullptr);
}
