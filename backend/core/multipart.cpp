/*
 * Cuts a request body into parts by walking from one boundary delimiter to the next. The boundary
 * comes from the Content-Type header, and the same parameter reader picks the names out of each
 * part's Content-Disposition. One framing error discards the parts already read, so callers get
 * all of them or none; the throwing variant turns that into a 400.
 */
#include "core/multipart.h"

namespace cv::backend {

namespace {

// `name` must be lower case, since only the header's side is lowered. The first '=' splits a
// piece, so a value may hold more of them. An absent parameter gives an empty array, just as an
// empty one does.
QByteArray headerParameter(const QByteArray &header, const QByteArray &name) {
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().toLower() != name) continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::optional<QList<MultipartPart>> parseMultipart(const HttpRequest &request) {
    const QByteArray contentType = request.header("content-type");
    if (!request.contentType().startsWith("multipart/")) return std::nullopt;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty()) return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;

    QList<MultipartPart> parts;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return std::nullopt;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        // The line break before a delimiter is not part of the data. With boundary "b", the body
        // "--b\r\nA: 1\r\n\r\nhi\r\n--b--" gives pos 5, headEnd 9 and next 15, so the data is the
        // two bytes from 13.
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0) return std::nullopt;
        MultipartPart part;
        qsizetype dataStart = pos;
        if (body.mid(pos, 2) == "\r\n") {
            dataStart = pos + 2; // a part without headers
        } else {
            // A blank line found beyond the next delimiter belongs to a later part, so this part's
            // headers never ended.
            if (headEnd < 0 || headEnd > next) return std::nullopt;
            for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-type") {
                    part.contentType = value;
                } else if (name == "content-disposition") {
                    part.name = headerParameter(value, "name");
                    part.fileName = headerParameter(value, "filename");
                }
            }
            dataStart = headEnd + 4;
        }
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Lands on the delimiter itself, which the top of the loop steps over.
        pos = next + 2;
    }
}

QList<MultipartPart> requireMultipart(const HttpRequest &request) {
    auto parts = parseMultipart(request);
    if (!parts) throw HttpError{400, QStringLiteral("Expected a multipart body")};
    return *parts;
}

} // namespace cv::backend
