/*
 * Reads PNG resources into pixmaps and icons, and puts a proxy over the application's style that
 * reads the tool bar extension pictures the same way. ReadPng gives a null pixmap on failure, and
 * an icon then simply lacks that size. UsePlainStandardIcons starts from the style in use, so
 * QApplication must exist before it is called.
 */
#include "app/uPictures.h"

#include <QApplication>
#include <QImageReader>
#include <QProxyStyle>
#include <QStyleOption>

QPixmap ReadPng(const QString& file)
{
    QImageReader reader(file);
    // With detection off the reader goes by the format named next, so data that is not PNG ends as
    // a null pixmap.
    reader.setAutoDetectImageFormat(false);
    reader.setFormat("png");
    return QPixmap::fromImage(reader.read());
}

QIcon Picture(const QString& name)
{
    QIcon icon;
    icon.addPixmap(ReadPng(":/icons/" + name + ".png"));
    QPixmap twice = ReadPng(":/icons/" + name + "@2x.png");
    // Set before addPixmap, since the icon keeps its own copy: 96 pixels at ratio 2 count as 48.
    twice.setDevicePixelRatio(2);
    icon.addPixmap(twice);
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const char* size : {"16", "32", "48", "64", "128"})
        icon.addPixmap(ReadPng(QString(":/icons/laptop-%1.png").arg(size)));
    return icon;
}

namespace {

class TPlainIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        // Qt's own pictures of these buttons, as its common style gives them.
        static const char* const kHorizontal[] = {"8", "16", "32"};
        static const char* const kVertical[] = {"5", "10", "20"};
        QString prefix;
        const char* const* sizes = kHorizontal;
        if (which == SP_ToolBarHorizontalExtensionButton) {
            const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
            prefix = rtl ? "toolbar-ext-h-rtl-" : "toolbar-ext-h-";
        } else if (which == SP_ToolBarVerticalExtensionButton) {
            prefix = "toolbar-ext-v-";
            sizes = kVertical;
        }
        // An empty prefix means another picture was asked for; the base style answers that, and
        // also steps in when none of the three files can be read.
        if (!prefix.isEmpty()) {
            QIcon icon;
            for (const char* size : {sizes[0], sizes[1], sizes[2]}) {
                const QPixmap p = ReadPng(":/qt-project.org/styles/commonstyle/images/" + prefix + size + ".png");
                if (!p.isNull())
                    icon.addPixmap(p);
            }
            if (!icon.isNull())
                return icon;
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

void UsePlainStandardIcons()
{
    QStyle* current = QApplication::style();
    if (!current || dynamic_cast<TPlainIconStyle*>(current) || current->name().isEmpty())
        return;
    // A new instance of the same style beneath: the proxy owns its base, and
    // the application deletes the style it replaces.
    auto* style = new TPlainIconStyle(current->name());
    // QProxyStyle falls back to another style when the factory cannot make the one named, so the
    // names are compared. On a mismatch the proxy has not been handed over and is deleted here.
    if (!style->baseStyle() || style->baseStyle()->name().compare(current->name(), Qt::CaseInsensitive) != 0) {
        delete style;
        return;
    }
    QApplication::setStyle(style);
}
