// Build tool: writes the pixels of a PNG as raw premultiplied ARGB32, in this machine's byte
// order, row after row. The program wraps them in a QImage as they stand, so its icon costs no
// image reader and no image format plugin at start.
// Usage: icon_pixels IN.png OUT.argb
#include <QFile>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: icon_pixels IN.png OUT.argb\n", stderr);
        return 2;
    }
    const QImage image = QImage(QString::fromLocal8Bit(argv[1]))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (image.isNull() || !out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "icon_pixels: cannot turn %s into %s\n", argv[1], argv[2]);
        return 1;
    }
    // Four bytes a pixel: no padding at the ends of the rows.
    const auto size = static_cast<qint64>(image.sizeInBytes());
    return out.write(reinterpret_cast<const char*>(image.constBits()), size) == size ? 0 : 1;
}
