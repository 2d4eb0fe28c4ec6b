// Qt below the shell.
#include <QWidget>
#include <QtCore/QString>
