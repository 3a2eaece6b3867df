// The server archive of conversation histories: opaque ciphertexts that the
// client sealed under its database key, kept per account by conversation key
// and message id. The server never reads them; it orders them by the time the
// client gave, newest first, and remembers the ids deleted one by one, and the
// roulette chat's messages deleted for everyone, so other devices can drop
// them too.
//
// State: `BackendState::archive`, {account uuid: {conversation key:
// {"entries": [{"message_id", "ciphertext", "timestamp"}], "deleted": [ids],
// "deleted_for_all": [ids]}}}: "deleted" holds both kinds in deletion order;
// an id deleted for everyone stays listed even when a device archives its
// tombstone afterwards.

#include "core/api.h"

#include <QDateTime>
#include <algorithm>

namespace cv::backend {

namespace {

constexpr int kDefaultPageSize = 50;
constexpr int kMaxPageSize = 500;

// Times are compared as instants, not as text: 12:00+02:00 is 10:00 UTC and therefore older than
// 11:00Z on the same day. readEntry has already refused timestamps that cannot be parsed.
qint64 timeOf(const Json &entry) {
    return QDateTime::fromString(qstr(entry.value("timestamp", "")), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// One entry as the client sends it; 400 for anything else.
Json readEntry(const Json &value) {
    if (!value.is_object()) throw HttpError{400, QStringLiteral("An archive entry must be an object")};
    const QString id = requireString(value, "message_id");
    const QString ciphertext = requireString(value, "ciphertext");
    const QString timestamp = requireString(value, "timestamp");
    if (id.isEmpty()) throw HttpError{400, QStringLiteral("message_id must not be empty")};
    if (!QDateTime::fromString(timestamp, Qt::ISODateWithMs).isValid())
        throw HttpError{400, QStringLiteral("timestamp must be an ISO-8601 time")};
    // The entry is rebuilt from its three known fields, so anything else the client sent is
    // dropped. The timestamp keeps the client's own wording.
    return {{"message_id", str(id)}, {"ciphertext", str(ciphertext)}, {"timestamp", str(timestamp)}};
}

// Creates the account's archive and the conversation on first use, so it is meant for handlers
// that write. The result refers into the state itself, and callers use it at once rather than keep
// it. "deleted_for_all" is not created here, which is why readers of that list must cope with its
// absence.
Json &conversationOf(BackendContext &context, const Account &account, const QString &key) {
    Json &archive = context.state.archive;
    if (!archive.is_object()) archive = Json::object();
    Json &conversation = archive[str(account.uuid)][str(key)];
    if (!conversation.is_object()) conversation = {{"entries", Json::array()}, {"deleted", Json::array()}};
    return conversation;
}

// The reading counterpart of conversationOf: it answers null instead of creating anything, so
// asking for an unknown conversation leaves the state unchanged.
const Json *findConversation(const BackendContext &context, const Account &account, const QString &key) {
    const Json &archive = context.state.archive;
    if (!archive.is_object()) return nullptr;
    const auto user = archive.find(str(account.uuid));
    if (user == archive.end()) return nullptr;
    const auto conversation = user->find(str(key));
    return conversation == user->end() ? nullptr : &*conversation;
}

// A value that is not an array counts as an empty list. recordDeletedForEveryone relies on this
// when "deleted_for_all" is still null.
bool contains(const Json &list, const std::string &id) {
    return list.is_array() && std::find(list.begin(), list.end(), Json(id)) != list.end();
}

// Inserts or replaces by message id; an id archived again is no longer deleted
// unless it was deleted for everyone.
void store(Json &conversation, const Json &entry) {
    Json &entries = conversation["entries"];
    const std::string id = entry["message_id"].get<std::string>();
    const auto same = std::find_if(entries.begin(), entries.end(),
                                   [&id](const Json &e) { return e["message_id"].get<std::string>() == id; });
    // A replaced entry keeps its place in the array. That place decides between equal timestamps
    // in readPage, so a replacement does not move ahead of its neighbours.
    if (same != entries.end())
        *same = entry;
    else
        entries.push_back(entry);
    // Suppose m1 was deleted by deleteMessage and is archived again: its id leaves "deleted". Had
    // it been deleted for everyone, this return keeps it listed, although the new entry is stored
    // either way.
    if (contains(conversation.value("deleted_for_all", Json::array()), id)) return;
    Json &deleted = conversation["deleted"];
    deleted.erase(std::remove(deleted.begin(), deleted.end(), Json(id)), deleted.end());
}

HttpResponse archiveBatch(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const Json body = parseJsonObject(request.body);
    const QString key = requireString(body, "conversation_key");
    if (key.isEmpty()) throw HttpError{400, QStringLiteral("conversation_key must not be empty")};
    if (!body.contains("entries") || !body["entries"].is_array())
        throw HttpError{400, QStringLiteral("entries must be an array")};
    // The entries are read into a list of their own before the state is touched. If the last of
    // three is malformed, readEntry throws here, and neither the first two nor an empty
    // conversation is left behind.
    QList<Json> entries;
    for (const Json &value : body["entries"])
        entries.append(readEntry(value)); // all or nothing
    Json &conversation = conversationOf(context, account, key);
    for (const Json &entry : entries)
        store(conversation, entry);
    context.changed();
    // The count is that of the entries sent. Two entries with the same message id count as 2,
    // though the later one has replaced the earlier.
    return HttpResponse::json(201, {{"stored", entries.size()}});
}

HttpResponse replaceMessage(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const Json entry = readEntry(parseJsonObject(request.body));
    // The message is named both in the address and in the body, and the two must agree, or the
    // request would write to a different message than it addresses. A message not archived before
    // is simply added.
    if (qstr(entry["message_id"].get<std::string>()) != request.param(1))
        throw HttpError{400, QStringLiteral("message_id does not match the address")};
    store(conversationOf(context, account, request.param(0)), entry);
    context.changed();
    return HttpResponse::noContent();
}

// Idempotent: the deletion is remembered even for a message not (yet) archived.
HttpResponse deleteMessage(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    // Creating the conversation here is intended: the deleted id needs a place to be kept even
    // when nothing was ever archived.
    Json &conversation = conversationOf(context, account, request.param(0));
    const std::string id = str(request.param(1));
    Json &entries = conversation["entries"];
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&id](const Json &e) { return e["message_id"].get<std::string>() == id; }),
                  entries.end());
    Json &deleted = conversation["deleted"];
    // A repeated deletion adds no second copy, and the id keeps its first place in the deletion
    // order.
    if (!contains(deleted, id)) deleted.push_back(id);
    context.changed();
    return HttpResponse::noContent();
}

// The deletion lists go together with the entries, so readDeleted answers an empty list
// afterwards. An unknown conversation also gets 204.
HttpResponse deleteConversation(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    Json &archive = context.state.archive;
    if (archive.is_object() && archive.contains(str(account.uuid))) {
        archive[str(account.uuid)].erase(str(request.param(0)));
        context.changed();
    }
    return HttpResponse::noContent();
}

// The fallback applies only when the parameter is absent. A value that is empty, not a number or
// out of range is refused rather than clamped: size=501 gives 400, not a page of 500.
int pageParameter(const HttpRequest &request, const QString &name, int fallback, int minimum, int maximum) {
    if (!request.hasQueryItem(name)) return fallback;
    bool ok = false;
    const int value = request.queryValue(name).toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        throw HttpError{400,
                        QStringLiteral("%1 must be a whole number from %2 to %3").arg(name).arg(minimum).arg(maximum)};
    return value;
}

HttpResponse readPage(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const int page = pageParameter(request, QStringLiteral("page"), 0, 0, 1'000'000);
    const int size = pageParameter(request, QStringLiteral("size"), kDefaultPageSize, 1, kMaxPageSize);
    Json out = Json::array();
    const Json *conversation = findConversation(context, account, request.param(0));
    if (!conversation) return HttpResponse::json(200, out);
    // Newest first; of equal times the one archived later first.
    QList<const Json *> entries;
    // Prepending reverses the archive order, and the stable sort then keeps that order for equal
    // times. With a archived before b at the same time, the list becomes b, a and stays so.
    for (const Json &entry : (*conversation)["entries"])
        entries.prepend(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Json *a, const Json *b) { return timeOf(*a) > timeOf(*b); });
    // Page 2 with size 50 covers the indexes 100 to 149. A page past the end is an empty array,
    // not an error.
    const qsizetype from = qsizetype(page) * size;
    for (qsizetype i = from; i < entries.size() && i < from + size; ++i)
        out.push_back(*entries[i]);
    return HttpResponse::json(200, out);
}

HttpResponse readDeleted(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const Json *conversation = findConversation(context, account, request.param(0));
    // Reading a const object with [] needs the key to exist. Both places that create a
    // conversation put "deleted" into it from the start, and must go on doing so.
    return HttpResponse::json(200, conversation ? (*conversation)["deleted"] : Json::array());
}

} // namespace

// Works from an account uuid rather than a request, so code outside the HTTP handlers can call it.
// The id goes into both lists: "deleted" is what readDeleted answers, and "deleted_for_all" is
// what stops store from taking it out again. An entry already archived is not removed here.
void recordDeletedForEveryone(BackendContext &context, const QString &accountUuid, const QString &conversationKey,
                              const QString &messageId) {
    Json &archive = context.state.archive;
    if (!archive.is_object()) archive = Json::object();
    Json &conversation = archive[str(accountUuid)][str(conversationKey)];
    if (!conversation.is_object()) conversation = {{"entries", Json::array()}, {"deleted", Json::array()}};
    const std::string id = str(messageId);
    Json &deleted = conversation["deleted"];
    if (!contains(deleted, id)) deleted.push_back(id);
    // On first use this is null; push_back then turns it into an array.
    Json &forAll = conversation["deleted_for_all"];
    if (!contains(forAll, id)) forAll.push_back(id);
    context.changed();
}

void registerArchiveApi(Router &router, BackendContext &context) {
    router.add("POST", api("/archive"), [&context](HttpRequest &r) { return archiveBatch(context, r); });
    // No GET route exists for "/archive/{}/{}", so this one has no rival. Before adding one, check
    // which pattern the router would try first.
    router.add("GET", api("/archive/{}/deleted"), [&context](HttpRequest &r) { return readDeleted(context, r); });
    router.add("PUT", api("/archive/{}/{}"), [&context](HttpRequest &r) { return replaceMessage(context, r); });
    router.add("DELETE", api("/archive/{}/{}"), [&context](HttpRequest &r) { return deleteMessage(context, r); });
    router.add("GET", api("/archive/{}"), [&context](HttpRequest &r) { return readPage(context, r); });
    router.add("DELETE", api("/archive/{}"), [&context](HttpRequest &r) { return deleteConversation(context, r); });
}

} // namespace cv::backend
