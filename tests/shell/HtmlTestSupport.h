#pragma once
// Clicks on a page as the user makes them: real mouse events on the view,
// which the page sees as trusted (a script's el.click() is not).

#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEngineView>
#include <QWidget>

#include "shell/frmHTML.h"

// Scrolls the element of that id into view and clicks its middle; false when
// the page has no such element.
inline bool UserClick(TfrmHTML& Window, const QString& Id, int ScriptMs = 60000) {
    const QVariant at = Window.RunScript(
        QString("(function () {"
                "  var e = document.getElementById('%1');"
                "  if (!e) return null;"
                "  e.scrollIntoView({block: 'center', inline: 'center'});"
                "  var r = e.getBoundingClientRect();"
                "  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];"
                "})()")
            .arg(Id),
        ScriptMs);
    const QVariantList xy = at.toList();
    if (xy.size() != 2) return false;
    QWidget* target = Window.View()->focusProxy() ? Window.View()->focusProxy() : Window.View();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
    return true;
}
