// Stand-in for the Drive v3 files API, limited to the application-data folder
// ("appDataFolder") that the drive.appdata scope grants: list with a query,
// create (multipart or media upload), read metadata or content (alt=media),
// update content or metadata, delete. Files belong to the Google account of
// the access token; errors take Google's shape.

#include "core/api.h"

#include <QRegularExpression>

namespace cv::backend {

namespace {

const QString kAppData = QStringLiteral("appDataFolder");

// The message appears twice, at the top and inside the "errors" list, while the reason is only in
// the list. The explicit Json::array keeps that single entry a list.
HttpResponse driveError(int status, const QString &reason, const QString &message) {
    return HttpResponse::json(
        status,
        {{"error",
          {{"code", status},
           {"message", str(message)},
           {"errors", Json::array({{{"domain", "global"}, {"reason", str(reason)}, {"message", str(message)}}})}}}});
}

// The Google account of a request whose token grants the app-data scope.
std::optional<QString> driveAccount(BackendContext &context, const HttpRequest &request, HttpResponse &failure) {
    const QByteArray authorization = request.header("authorization");
    // Starting at the end marker makes a missing or non-Bearer header take the same 401 path as an
    // unknown token.
    auto it = context.state.googleAccessTokens.constEnd();
    // The state holds only token hashes, so the presented token is hashed for the lookup. The 7
    // skips "Bearer " with its space.
    if (authorization.startsWith("Bearer "))
        it = context.state.googleAccessTokens.constFind(sha256Hex(authorization.mid(7).trimmed()));
    // A token is already refused in the millisecond it expires.
    if (it == context.state.googleAccessTokens.constEnd() || it->expiresMs <= context.nowMs()) {
        failure = driveError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));
        return std::nullopt;
    }
    // Scopes are separated by spaces and compared whole, so a longer scope that merely contains
    // this one does not count.
    if (!it->scope.split(u' ').contains(QLatin1String(kDriveAppDataScope))) {
        failure = driveError(403, QStringLiteral("insufficientPermissions"),
                             QStringLiteral("Request had insufficient authentication scopes."));
        return std::nullopt;
    }
    return it->sub;
}

// One condition of a files.list query.
struct Condition {
    // For "trashed" the value is the text "true" or "false"; for the others it is the unescaped
    // string from the query.
    QString field; // "name", "mimeType", "parents", "trashed"
    QString value;
};

// Reads the subset of the Drive query language the client uses: terms joined
// by "and", each "name = '...'", "mimeType = '...'", "'...' in parents" or
// "trashed = false".
std::optional<QList<Condition>> parseQuery(const QString &query) {
    // Matches one term at the start of the text, along with the "and" after it or the end of the
    // query. Group 1 is the field and 2 its value, 3 is a parent id, 4 the trashed flag. Inside
    // quotes a backslash takes the next character with it, so \' does not end the value.
    static const QRegularExpression term(
        QStringLiteral(R"(^\s*(?:(name|mimeType)\s*=\s*'((?:[^'\\]|\\.)*)'|'((?:[^'\\]|\\.)*)'\s+in\s+parents|)"
                       R"(trashed\s*=\s*(false|true))\s*(?:\band\b|$))"));
    QList<Condition> conditions;
    QString rest = query;
    // Each round cuts one term off the front: "name = 'a' and trashed = false" first loses "name =
    // 'a' and", then the rest matches up to the end, giving two conditions. A blank query gives an
    // empty list, which is different from the nothing returned for a syntax error.
    while (!rest.trimmed().isEmpty()) {
        const QRegularExpressionMatch match = term.match(rest);
        if (!match.hasMatch()) return std::nullopt;
        // Turns it\'s into it's, and a doubled backslash into a single one.
        auto unescape = [](QString text) {
            return text.replace(QStringLiteral("\\'"), QStringLiteral("'"))
                .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        };
        // Group 1 tells a name or mimeType term even when its value is empty. For parents the
        // start position is tested instead of the text, because '' in parents captures an empty
        // string although the group took part.
        if (!match.captured(1).isEmpty())
            conditions.append({match.captured(1), unescape(match.captured(2))});
        else if (match.capturedStart(3) >= 0)
            conditions.append({QStringLiteral("parents"), unescape(match.captured(3))});
        else
            conditions.append({QStringLiteral("trashed"), match.captured(4)});
        rest = rest.mid(match.capturedLength(0));
    }
    return conditions;
}

// All conditions must hold, so an empty list matches every file.
bool matches(const DriveFile &file, const QList<Condition> &conditions) {
    for (const Condition &condition : conditions) {
        if (condition.field == QLatin1String("name") && file.name != condition.value) return false;
        if (condition.field == QLatin1String("mimeType") && file.mimeType != condition.value) return false;
        if (condition.field == QLatin1String("parents") && !file.parents.contains(condition.value)) return false;
        // Deleting removes a file at once and there is no trash: "trashed = true" matches nothing
        // and "trashed = false" excludes nothing.
        if (condition.field == QLatin1String("trashed") && condition.value == QLatin1String("true")) return false;
    }
    return true;
}

// Builds the full resource; selectFields then cuts it down for the answer. The size is a string,
// as Drive sends its 64-bit numbers.
Json fileResource(const DriveFile &file) {
    Json parents = Json::array();
    for (const QString &parent : file.parents)
        parents.push_back(str(parent));
    return {{"kind", "drive#file"},
            {"id", str(file.id)},
            {"name", str(file.name)},
            {"mimeType", str(file.mimeType)},
            {"parents", parents},
            {"size", std::to_string(file.content.size())},
            {"createdTime", isoUtc(file.createdMs)},
            {"modifiedTime", isoUtc(file.modifiedMs)}};
}

// Keeps the fields a "fields" selection names ("id, name" or "files(id, name)");
// without one, Google's default set.
Json selectFields(const Json &resource, QString selection) {
    if (selection.isEmpty()) selection = QStringLiteral("kind,id,name,mimeType");
    Json out = Json::object();
    // "id, name" is split at the comma and trimmed, giving two keys. Names the resource does not
    // have are skipped without an error, and a "*" anywhere returns everything.
    for (QString field : selection.split(u',')) {
        field = field.trimmed();
        if (field == QLatin1String("*")) return resource;
        if (resource.contains(str(field))) out[str(field)] = resource[str(field)];
    }
    return out;
}

HttpResponse listFiles(BackendContext &context, const HttpRequest &request) {
    HttpResponse failure;
    const auto sub = driveAccount(context, request, failure);
    if (!sub) return failure;
    // Without a "q" parameter this is an empty list of conditions, so every file of the account
    // qualifies.
    const auto conditions = parseQuery(request.queryValue(QStringLiteral("q")));
    if (!conditions) return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
    // Files of the app-data folder are listed only when that space is asked for.
    const QStringList spaces = request.queryValue(QStringLiteral("spaces")).split(u',', Qt::SkipEmptyParts);
    // "spaces" may name several spaces separated by commas; one of them being appDataFolder is
    // enough. Otherwise the answer is a successful, empty list.
    const bool appData =
        std::any_of(spaces.begin(), spaces.end(), [](const QString &s) { return s.trimmed() == kAppData; });
    QString fileFields;
    const QString fields = request.queryValue(QStringLiteral("fields"));
    // Takes what stands between the parentheses: "files(id, name)" gives "id, name". Without such
    // a group fileFields stays empty and selectFields uses its default set.
    static const QRegularExpression filesSelection(QStringLiteral(R"(files\(([^)]*)\))"));
    if (const auto match = filesSelection.match(fields); match.hasMatch()) fileFields = match.captured(1);
    Json files = Json::array();
    if (appData) {
        // The map is sorted by its random ids, so the separate order list is what gives creation
        // order.
        for (const QString &id : context.state.driveFileOrder) {
            // On a missing id this operator would insert an empty file, so driveFileOrder must
            // only hold ids that are in driveFiles.
            const DriveFile &file = context.state.driveFiles[id];
            if (file.ownerSub == *sub && matches(file, *conditions))
                files.push_back(selectFields(fileResource(file), fileFields));
        }
    }
    Json out = Json::object();
    // These top-level fields are left out as soon as the request makes a selection of its own.
    if (fields.isEmpty()) {
        out["kind"] = "drive#fileList";
        out["incompleteSearch"] = false;
    }
    out["files"] = files;
    return HttpResponse::json(200, out);
}

// A file of another account looks the same as a missing one, so callers answer 404 for both and do
// not reveal that the id exists. The pointer leads into the map and is good only until that entry
// is removed.
DriveFile *ownedFile(BackendContext &context, const QString &sub, const QString &id) {
    auto it = context.state.driveFiles.find(id);
    return it == context.state.driveFiles.end() || it->ownerSub != sub ? nullptr : &it.value();
}

// Applies metadata of a create or update; only the app-data folder may be a parent.
std::optional<HttpResponse> applyMetadata(DriveFile &file, const Json &metadata, bool creating) {
    // Returns nothing on success and the finished error answer otherwise. The name and type may
    // already be changed when a parents error follows, so callers pass a file that is not yet
    // stored.
    if (!metadata.is_object()) return driveError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    // A name or mimeType that is not a string is ignored, keeping the value the file already has.
    if (metadata.contains("name") && metadata["name"].is_string())
        file.name = qstr(metadata["name"].get<std::string>());
    if (metadata.contains("mimeType") && metadata["mimeType"].is_string())
        file.mimeType = qstr(metadata["mimeType"].get<std::string>());
    if (creating) {
        QStringList parents;
        if (metadata.contains("parents") && metadata["parents"].is_array())
            for (const Json &parent : metadata["parents"])
                if (parent.is_string()) parents.append(qstr(parent.get<std::string>()));
        // The list must be exactly this one folder: no parents, an empty list, or appDataFolder
        // together with another id are all refused.
        if (parents != QStringList{kAppData})
            return driveError(403, QStringLiteral("insufficientScopes"),
                              QStringLiteral("The granted scopes allow only the appDataFolder."));
        file.parents = parents;
    } else if (metadata.contains("parents")) {
        // Even repeating the current parent is refused, because the mere presence of the key
        // counts as an attempt to write it.
        return driveError(403, QStringLiteral("fieldNotWritable"),
                          QStringLiteral("The parents field is not writable."));
    }
    return std::nullopt;
}

// Reads an upload body: metadata (JSON) and media bytes with their type.
std::optional<HttpResponse> readUpload(const HttpRequest &request, Json &metadata, std::optional<QByteArray> &media,
                                       QByteArray &mediaType) {
    const QString type = request.queryValue(QStringLiteral("uploadType"));
    // Stays an empty object for a plain media upload, which applyMetadata accepts as naming no
    // changes.
    metadata = Json::object();
    if (type == QLatin1String("media")) {
        media = request.body;
        mediaType = request.header("content-type");
        return std::nullopt;
    }
    if (type != QLatin1String("multipart"))
        return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid uploadType"));
    const auto parts = parseMultipart(request);
    // The order of the two parts matters: the first is read as the metadata, the second as the
    // content.
    if (!parts || parts->size() != 2 || !request.contentType().startsWith("multipart/related"))
        return driveError(400, QStringLiteral("badContent"), QStringLiteral("Expected metadata and media parts"));
    // Unparsable JSON becomes null and is caught by the object test on the next line.
    metadata = tryParseJson(parts->at(0).data).value_or(Json());
    if (!metadata.is_object()) return driveError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    media = parts->at(1).data;
    mediaType = parts->at(1).contentType;
    return std::nullopt;
}

// Everything that can be refused is checked before the file enters the state, so a failed create
// leaves nothing behind.
HttpResponse createFile(BackendContext &context, const HttpRequest &request) {
    HttpResponse failure;
    const auto sub = driveAccount(context, request, failure);
    if (!sub) return failure;
    Json metadata;
    std::optional<QByteArray> media;
    QByteArray mediaType;
    if (auto error = readUpload(request, metadata, media, mediaType)) return *error;
    DriveFile file;
    // 24 random bytes encode to 32 characters that can stand in a URL path unescaped.
    file.id = QString::fromLatin1(base64UrlEncode(randomBytes(24)));
    file.ownerSub = *sub;
    file.name = QStringLiteral("Untitled");
    // Only a starting value: applyMetadata runs afterwards, so a mimeType in the metadata wins
    // over the type of the media part.
    file.mimeType = mediaType.isEmpty() ? QStringLiteral("application/octet-stream") : QString::fromLatin1(mediaType);
    if (auto error = applyMetadata(file, metadata, true)) return *error;
    file.content = media.value_or(QByteArray());
    file.createdMs = file.modifiedMs = context.nowMs();
    // The map and the order list must gain the id together, since listFiles walks the list and
    // looks each id up in the map.
    context.state.driveFiles.insert(file.id, file);
    context.state.driveFileOrder.append(file.id);
    context.changed();
    return HttpResponse::json(200, selectFields(fileResource(file), request.queryValue(QStringLiteral("fields"))));
}

// Serves both PATCH routes: with upload the body follows uploadType, without it the body is
// metadata alone.
HttpResponse updateFile(BackendContext &context, const HttpRequest &request, bool upload) {
    HttpResponse failure;
    const auto sub = driveAccount(context, request, failure);
    if (!sub) return failure;
    DriveFile *file = ownedFile(context, *sub, request.param(0));
    if (!file)
        return driveError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + request.param(0));
    // With an empty body on the metadata route this stays an empty object, so the update only
    // moves modifiedMs.
    Json metadata = Json::object();
    std::optional<QByteArray> media;
    QByteArray mediaType;
    if (upload) {
        if (auto error = readUpload(request, metadata, media, mediaType)) return *error;
    } else if (!request.body.isEmpty()) {
        // Malformed JSON becomes null, which applyMetadata answers with a parse error.
        metadata = tryParseJson(request.body).value_or(Json());
    }
    // Works on a copy so that an error halfway leaves the stored file as it was.
    DriveFile edited = *file;
    if (auto error = applyMetadata(edited, metadata, false)) return *error;
    // Media that was not sent keeps the old content, while media that was sent but is empty clears
    // it.
    if (media) edited.content = *media;
    edited.modifiedMs = context.nowMs();
    *file = edited;
    context.changed();
    return HttpResponse::json(200, selectFields(fileResource(edited), request.queryValue(QStringLiteral("fields"))));
}

HttpResponse getFile(BackendContext &context, const HttpRequest &request) {
    HttpResponse failure;
    const auto sub = driveAccount(context, request, failure);
    if (!sub) return failure;
    const DriveFile *file = ownedFile(context, *sub, request.param(0));
    if (!file)
        return driveError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + request.param(0));
    // alt=media answers the raw content under the stored MIME type and ignores "fields"; any other
    // value of alt gives the metadata.
    if (request.queryValue(QStringLiteral("alt")) == QLatin1String("media"))
        return HttpResponse::bytes(200, file->content, file->mimeType.toLatin1());
    return HttpResponse::json(200, selectFields(fileResource(*file), request.queryValue(QStringLiteral("fields"))));
}

HttpResponse deleteFile(BackendContext &context, const HttpRequest &request) {
    HttpResponse failure;
    const auto sub = driveAccount(context, request, failure);
    if (!sub) return failure;
    // Ownership is checked before removal, because the removal below goes by id alone.
    if (!ownedFile(context, *sub, request.param(0)))
        return driveError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + request.param(0));
    context.state.driveFiles.remove(request.param(0));
    // An id left in the order list would make the next listFiles create an empty file for it in
    // the map.
    context.state.driveFileOrder.removeOne(request.param(0));
    context.changed();
    return HttpResponse::noContent();
}

} // namespace

// Content arrives on the upload path, and the plain path reads, deletes and edits metadata.
// Creating is offered only on the upload path.
void registerDriveApi(Router &router, BackendContext &context) {
    const QString files = QStringLiteral("/drive/v3/files");
    const QString uploads = QStringLiteral("/upload/drive/v3/files");
    router.add("GET", files, [&context](HttpRequest &r) { return listFiles(context, r); });
    router.add("POST", uploads, [&context](HttpRequest &r) { return createFile(context, r); });
    router.add("GET", files + "/{}", [&context](HttpRequest &r) { return getFile(context, r); });
    router.add("PATCH", files + "/{}", [&context](HttpRequest &r) { return updateFile(context, r, false); });
    router.add("PATCH", uploads + "/{}", [&context](HttpRequest &r) { return updateFile(context, r, true); });
    router.add("DELETE", files + "/{}", [&context](HttpRequest &r) { return deleteFile(context, r); });
}

} // namespace cv::backend
