// What a game's pages and its open commands may reach on this machine: the
// files inside its page folder, and for the desktop also web and mail
// addresses. A package is made by others; nothing it names may lead outside.
#pragma once

#include <QString>
#include <QUrl>

#include <string>

// The real path of a folder (links and ".." resolved), without a trailing
// slash; empty when it does not exist.
QString RealFolder(const std::string& Folder);

// True when Path names an existing file (not a folder) whose real path lies
// inside the folder RealFolder gave. Never true for an empty folder.
bool InsideFolder(const QString& Folder, const QString& Path);

// What the open commands hand the desktop: http, https and mailto addresses
// as they are, and existing files inside the page folder as file URLs (a name
// without a scheme is taken relative to the folder). Every other target gives
// an empty URL: refused.
QUrl DesktopTarget(const std::string& Target, const std::string& PageFolder);
