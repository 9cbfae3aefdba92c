#pragma once
// The program's pictures: PNG renderings of data/icons/*.svg made at build
// time (NAME.png, NAME@2x.png for twice the pixels), read with Qt's own PNG
// reader named. Left to find the format itself, a reader first asks every
// image-format plugin installed, loading them all and the SVG renderer with
// them, for pictures that are plain PNG.

#include <QIcon>
#include <QPixmap>
#include <QString>

// The picture in the PNG file `file` (a resource path), null when it is none.
QPixmap ReadPng(const QString& file);

// The toolbar-sized picture NAME (48 px, and 96 px for screens of twice the
// density).
QIcon Picture(const QString& name);

// The program's icon, in the sizes window managers and task bars ask for.
QIcon ProgramIcon();

// Gives the application a style that is its own with one difference: the
// overflow buttons of menu and tool bars get their standard pictures
// without the format search above (every menu bar makes one). Once per
// application; a style the factory cannot make again is kept as it is.
void UsePlainStandardIcons();
