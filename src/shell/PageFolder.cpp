/*
 * Decides which link targets may go to the desktop and in what form. DesktopTarget lets through
 * http, https and mailto URLs; other targets must lead to an existing file inside the page folder,
 * or the result is an empty QUrl. Folder and file are compared by canonical path, with symbolic
 * links and ".." resolved.
 */
#include "shell/PageFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "package/PackageSource.h"

QString RealFolder(const std::string& Folder) {
    if (Folder.empty()) return {};
    const QFileInfo info(QString::fromLocal8Bit(Folder.c_str()));
    if (!info.isDir()) return {};
    return info.canonicalFilePath();
}

bool InsideFolder(const QString& Folder, const QString& Path) {
    if (Folder.isEmpty() || Path.isEmpty()) return false;
    const QFileInfo info(Path);
    if (!info.isFile()) return false;
    const QString real = info.canonicalFilePath();
    // The closing slash keeps neighbours apart: "/pages/a" must not match "/pages/ab/x.htm".
    const QString prefix = Folder.endsWith('/') ? Folder : Folder + '/';
    return !real.isEmpty() && real.startsWith(prefix);
}

QUrl DesktopTarget(const std::string& Target, const std::string& PageFolder) {
    const QString text = QString::fromLocal8Bit(Target.c_str()).trimmed();
    if (text.isEmpty()) return {};
    static const QRegularExpression schemed("^[A-Za-z][A-Za-z0-9+.-]*:");
    const QString folder = RealFolder(PageFolder);
    QString path;
    if (schemed.match(text).hasMatch()) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid()) return {};
        const QString scheme = url.scheme().toLower();
        if ((scheme == "http" || scheme == "https") && !url.host().isEmpty()) return url;
        if (scheme == "mailto" && !url.path().isEmpty()) return url;
        // Only file URLs without a host or with localhost go on to the folder test.
        if (scheme != "file" || !(url.host().isEmpty() || url.host() == "localhost")) return {};
        path = url.toLocalFile();
    } else {
        path = QString::fromLocal8Bit(ResolvePagePath(text.toLocal8Bit().toStdString(), PageFolder).c_str());
    }
    if (!InsideFolder(folder, path)) return {};
    return QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
}
