#include "runner/entrypoint_arguments.h"

#include <QStringDecoder>

namespace cv::runner {

QString argumentFromUtf8(QByteArrayView bytes) {
    // ConvertInitialBom keeps a leading byte-order mark as a character: the
    // argument is copied as given, not interpreted.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return QString();
    return text;
}

QStringList collectEntrypointArguments(int argc, const char *const *argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << argumentFromUtf8(QByteArrayView(argv[i]));
    return arguments;
}

} // namespace cv::runner
