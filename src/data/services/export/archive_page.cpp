/*
 * Renders the export document and the conversations into one HTML page with inline style, no
 * scripts and image paths that point into the archive. renderArchiveHtml picks the parts of the
 * document by type and hands them to section functions, which read values through the member
 * helpers; missing or wrongly typed parts turn into dashes, notes or left-out sections. Outside
 * text must pass escapeHtml exactly once: plain returns raw text, while text, timeOf and
 * joinedPresent return finished HTML. The layout helpers definitionList, table and emptyNote
 * insert what they are given, so it has to be escaped before.
 */
#include "data/services/export/archive_page.h"

#include <QStringList>
#include <functional>

#include "util/date_time.h"

namespace cv::account_export {

namespace {

// Placeholder for missing times and for empty values in definition lists. An empty table cell
// stays blank instead.
const QString kDash = QStringLiteral("—");

// Must stay within Latin-1, since renderArchiveHtml converts it with fromLatin1. The class names
// are those the section functions write, so a rename has to be made in both places. It refers to
// no outside fonts or images, which keeps the page usable offline.
const char *const kStyle = R"css(
* { box-sizing: border-box; }
body { margin: 0; background: #0c0c12; color: #e7e7ef; font-family: -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; line-height: 1.5; }
main { max-width: 880px; margin: 0 auto; padding: 32px 20px 48px; }
header { margin-bottom: 28px; }
.wordmark { font-size: 28px; font-weight: 800; letter-spacing: 0.32em; }
.subtitle { color: #b06bff; font-size: 13px; font-weight: 700; letter-spacing: 0.28em; }
.exported { color: #8b8b9a; font-size: 13px; margin-top: 6px; }
.note { border: 1px solid #b06bff; background: rgba(176, 107, 255, 0.12); color: #e7e7ef; border-radius: 12px; padding: 12px 16px; margin-bottom: 24px; }
section { background: rgba(255, 255, 255, 0.04); border: 1px solid rgba(255, 255, 255, 0.08); border-radius: 16px; padding: 18px 20px; margin-bottom: 20px; box-shadow: 0 0 24px rgba(176, 107, 255, 0.06); }
h2 { font-size: 17px; margin: 0 0 12px; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 6px 18px; margin: 0; }
dt { color: #8b8b9a; }
dd { margin: 0; word-break: break-word; }
.chips { margin-top: 12px; display: flex; flex-wrap: wrap; gap: 8px; }
.chip { border: 1px solid #b06bff; color: #b06bff; border-radius: 999px; padding: 2px 12px; font-size: 13px; }
.gallery { display: flex; flex-wrap: wrap; gap: 10px; margin-top: 14px; }
.gallery img { width: 120px; height: 120px; object-fit: cover; border-radius: 10px; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); gap: 12px; }
.card { display: flex; gap: 12px; align-items: center; background: rgba(255, 255, 255, 0.03); border-radius: 12px; padding: 10px; }
.avatar { width: 48px; height: 48px; border-radius: 50%; object-fit: cover; flex: none; }
.card .name { font-weight: 600; }
.card .meta { color: #8b8b9a; font-size: 12px; }
table { width: 100%; border-collapse: collapse; font-size: 14px; }
th { text-align: left; color: #8b8b9a; font-size: 11px; font-weight: 600; text-transform: uppercase; letter-spacing: 0.08em; padding: 6px 8px; border-bottom: 1px solid rgba(255, 255, 255, 0.1); }
td { padding: 6px 8px; border-bottom: 1px solid rgba(255, 255, 255, 0.05); word-break: break-word; }
.empty { color: #8b8b9a; }
.notice { color: #8b8b9a; font-size: 13px; margin: 0 0 16px; }
.conversation { margin-top: 18px; }
.conversation h3 { font-size: 15px; margin: 0 0 10px; }
.badge { display: inline-block; margin-left: 8px; font-size: 11px; color: #0c0c12; background: #8b8b9a; border-radius: 999px; padding: 0 8px; vertical-align: middle; }
.thread { display: flex; flex-direction: column; gap: 8px; }
.bubble { max-width: 75%; border-radius: 14px; padding: 8px 12px; background: rgba(255, 255, 255, 0.07); }
.bubble.mine { align-self: flex-end; background: rgba(176, 107, 255, 0.28); }
.bubble.theirs { align-self: flex-start; }
.bubble .who { color: #8b8b9a; font-size: 11px; margin-bottom: 2px; }
.bubble .text { white-space: pre-wrap; word-break: break-word; }
footer { color: #8b8b9a; font-size: 13px; text-align: center; margin-top: 28px; }
code { color: #e7e7ef; background: rgba(255, 255, 255, 0.08); border-radius: 4px; padding: 1px 5px; }
)css";

// Shows the time in the zone of the device that builds the archive, in 24-hour form and without
// naming the zone. On a device two hours ahead of UTC, a message of 23:30 UTC appears as 01:30 of
// the next day.
QString localTime(const DateTime &time) {
    return time.toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The pointer leads into the given object and is valid only while that object lives unchanged.
// Null means the key is absent or the value is no object, so list items of any type can be passed
// in. A member that holds JSON null gives a pointer, not a null pointer.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member of another type counts as absent: a profile that is JSON null leaves out its section
// just like a missing one.
const Json *objectMember(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// An empty list still gives a pointer, so callers that need at least one item test empty() as
// well.
const Json *listMember(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

// The text form of a value: a text as it stands, null or absent as empty,
// anything else in its plain JSON form.
QString plain(const Json *value) {
    // The null pointer test lets callers pass the result of member directly.
    if (!value || value->is_null()) return {};
    if (value->is_string()) return QString::fromStdString(value->get<std::string>());
    // The number 27 gives 27, true gives true, and a list or object gives its compact JSON text.
    // The result is not escaped; that is left to the caller.
    return QString::fromStdString(value->dump());
}

// A missing or null member gives an empty string, which definitionList turns into the dash.
QString text(const Json &object, const char *key) { return escapeHtml(plain(member(object, key))); }

// The dash for an absent member is set here and the one for JSON null in formatTime. The result is
// already escaped.
QString timeOf(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value ? formatTime(*value) : kDash;
}

// Only the boolean true gives yes. An absent or null member, the number 1 and the text "true" all
// give no.
QString yesNo(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>() ? QStringLiteral("yes") : QStringLiteral("no");
}

// Three matches give "Matches (3)". An absent or empty list gives the bare title, so a zero is not
// shown.
QString heading(const QString &title, const Json *list) {
    if (list && !list->empty()) return title + QStringLiteral(" (%1)").arg(list->size());
    return title;
}

// Escapes the title but not the body, which must arrive as finished HTML; escaping it here would
// show its tags as text.
QString section(const QString &title, const QString &body) {
    return QStringLiteral("<section><h2>") + escapeHtml(title) + QStringLiteral("</h2>") + body +
           QStringLiteral("</section>\n");
}

// Label and already rendered value pairs; an empty value shows the dash.
QString definitionList(const QList<QPair<QString, QString>> &rows) {
    // Labels go in unescaped, which holds as long as they are fixed texts like those in the
    // section functions.
    QString html = QStringLiteral("<dl>");
    for (const auto &[label, value] : rows)
        html += QStringLiteral("<dt>") + label + QStringLiteral("</dt><dd>") + (value.isEmpty() ? kDash : value) +
                QStringLiteral("</dd>");
    return html + QStringLiteral("</dl>");
}

// Headings and cells go in as they stand. Each row must give its cells in the order and number of
// the headings, as nothing here checks or pads them.
QString table(const QStringList &headings, const QList<QStringList> &rows) {
    QString html = QStringLiteral("<table><thead><tr>");
    for (const QString &title : headings)
        html += QStringLiteral("<th>") + title + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead><tbody>");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>");
}

QString emptyNote(const QString &message) {
    return QStringLiteral("<p class=\"empty\">") + message + QStringLiteral("</p>");
}

// The image addresses of an "image_urls" member: one text or a list of texts.
QStringList imageUrls(const Json &object) {
    // Has to accept the same forms as AccountExportService::collectImageUrls, because only
    // addresses collected there can have a file in the archive. Repeats are kept, so an address
    // listed twice is shown twice.
    QStringList urls;
    const Json *value = member(object, "image_urls");
    if (!value) return urls;
    auto take = [&urls](const Json &item) {
        if (item.is_string() && !item.get<std::string>().empty())
            urls << QString::fromStdString(item.get<std::string>());
    };
    if (value->is_array())
        for (const Json &item : *value)
            take(item);
    else
        take(*value);
    return urls;
}

// An address without an entry in links, because its download failed or a limit left it out, is
// skipped. The page does not fall back to the web address, so viewing it needs no network.
QString gallery(const QStringList &urls, const QHash<QString, QString> &links) {
    QString images;
    for (const QString &url : urls)
        if (links.contains(url))
            images += QStringLiteral("<img src=\"") + escapeHtml(links.value(url)) + QStringLiteral("\" alt=\"\">");
    // Returning nothing keeps an empty gallery box, with its top margin, out of the section.
    if (images.isEmpty()) return {};
    return QStringLiteral("<div class=\"gallery\">") + images + QStringLiteral("</div>");
}

// Joins only the parts that have text, so a device with a model but no manufacturer shows the
// model without a leading space. Both missing give an empty cell. The parts are escaped once,
// after joining.
QString joinedPresent(const Json &object, const char *first, const char *second) {
    QStringList parts;
    for (const char *key : {first, second}) {
        const QString value = plain(member(object, key));
        if (!value.isEmpty()) parts << value;
    }
    return escapeHtml(parts.join(QLatin1Char(' ')));
}

QString accountSection(const Json &account) {
    return section(QStringLiteral("Account"), definitionList({{QStringLiteral("UUID"), text(account, "uuid")},
                                                              {QStringLiteral("Email"), text(account, "email")}}));
}

// The age passes through plain inside text, so a JSON number and a string are both shown. Without
// a downloaded photo the gallery adds nothing after the list.
QString profileSection(const Json &profile, const QHash<QString, QString> &links) {
    return section(QStringLiteral("Profile"),
                   definitionList({{QStringLiteral("Name"), text(profile, "name")},
                                   {QStringLiteral("Age"), text(profile, "age")},
                                   {QStringLiteral("Created"), timeOf(profile, "created_at")},
                                   {QStringLiteral("Updated"), timeOf(profile, "updated_at")}}) +
                       gallery(imageUrls(profile), links));
}

QString identitySection(const Json &identity, const QHash<QString, QString> &links) {
    // Collected first and wrapped only when there is at least one chip, so an identity without
    // zemis gets no empty row.
    QString chips;
    if (const Json *zemis = listMember(identity, "zemis"))
        for (const Json &zemi : *zemis)
            chips += QStringLiteral("<span class=\"chip\">") + escapeHtml(plain(&zemi)) + QStringLiteral("</span>");
    if (!chips.isEmpty()) chips = QStringLiteral("<div class=\"chips\">") + chips + QStringLiteral("</div>");
    return section(QStringLiteral("Identity"),
                   definitionList({{QStringLiteral("Nickname"), text(identity, "nickname")},
                                   {QStringLiteral("Gender"), text(identity, "gender")},
                                   {QStringLiteral("Age"), text(identity, "age")},
                                   {QStringLiteral("Created"), timeOf(identity, "created_at")},
                                   {QStringLiteral("Expires"), timeOf(identity, "expires_at")}}) +
                       chips + gallery(imageUrls(identity), links));
}

QString preferencesSection(const Json &preferences) {
    // Kept raw while collecting and escaped once after joining. A missing or empty list joins to
    // an empty text and so shows the dash.
    QStringList zemis;
    if (const Json *list = listMember(preferences, "filter_zemis"))
        for (const Json &zemi : *list)
            zemis << plain(&zemi);
    return section(QStringLiteral("Filter preferences"),
                   definitionList({{QStringLiteral("Gender"), text(preferences, "filter_gender")},
                                   {QStringLiteral("Max distance"), text(preferences, "filter_max_distance")},
                                   {QStringLiteral("Show inactive"), text(preferences, "filter_show_inactive")},
                                   {QStringLiteral("Zemis"), escapeHtml(zemis.join(QStringLiteral(", ")))}}));
}

// Takes a pointer because this section appears even without a list; null and an empty list both
// lead to the note.
QString matchesSection(const Json *matches, const QHash<QString, QString> &links) {
    const QString title = heading(QStringLiteral("Matches"), matches);
    if (!matches || matches->empty()) return section(title, emptyNote(QStringLiteral("No matches.")));
    QString cards = QStringLiteral("<div class=\"cards\">");
    for (const Json &match : *matches) {
        cards += QStringLiteral("<div class=\"card\">");
        // Kept raw for the lookup, since links is keyed by the address as the document spells it.
        // Only the path that goes into the attribute is escaped.
        const QString image = plain(member(match, "partner_image_url"));
        if (!image.isEmpty() && links.contains(image))
            cards += QStringLiteral("<img class=\"avatar\" src=\"") + escapeHtml(links.value(image)) +
                     QStringLiteral("\" alt=\"\">");
        // Read raw so that a missing, null or empty nickname can be told apart from a real one and
        // replaced by "Unknown"; escaping follows when it is written.
        const QString nickname = plain(member(match, "partner_nickname"));
        // The inner div keeps name and times together beside the avatar in the flex card. The
        // three closing tags at the end belong to the last meta line, this inner div and the card.
        cards += QStringLiteral("<div><div class=\"name\">") +
                 escapeHtml(nickname.isEmpty() ? QStringLiteral("Unknown") : nickname) +
                 QStringLiteral("</div><div class=\"meta\">Matched ") + timeOf(match, "matched_at") +
                 QStringLiteral("</div><div class=\"meta\">Last message ") + timeOf(match, "last_message_at") +
                 QStringLiteral("</div></div></div>");
    }
    return section(title, cards + QStringLiteral("</div>"));
}

// A table section that shows "None." when its list is absent or empty.
QString tableSection(const QString &title, const Json *list, const QStringList &headings,
                     const std::function<QStringList(const Json &)> &row) {
    // The note appears under the bare title; the count is added only for a filled list, as in
    // "Likes sent (2)".
    if (!list || list->empty()) return section(title, emptyNote(QStringLiteral("None.")));
    QList<QStringList> rows;
    // Called once for each item in list order. An item that is no object still gives a full row,
    // because member returns null for it and the cell helpers fill in blanks, dashes or no.
    for (const Json &item : *list)
        rows << row(item);
    return section(heading(title, list), table(headings, rows));
}

// Shared by the sent and the received likes, so the cell order here has to match the headings of
// both tables in renderArchiveHtml.
QStringList likeCells(const Json &like) {
    return {text(like, "counterpart_identity_uuid"), timeOf(like, "timestamp"), yesNo(like, "viewed"),
            yesNo(like, "active")};
}

// Shows conversations and lines in the order given. Sorting by time and dropping partners without
// lines is done beforehand, in AccountExportService.
QString conversationsSection(const QList<Conversation> &conversations) {
    const QString notice = QStringLiteral(
        "<p class=\"notice\">Decrypted from this device. Media is referenced by type only; the underlying files stay "
        "end-to-end encrypted on the server.</p>");
    if (conversations.isEmpty())
        return section(QStringLiteral("Conversations"),
                       notice + emptyNote(QStringLiteral("No locally stored conversations on this device.")));
    QString body = notice;
    for (const Conversation &conversation : conversations) {
        // Escaped once here and used twice below, in the heading and above each received line, so
        // it must not be escaped again there.
        const QString partner = escapeHtml(conversation.partner);
        body += QStringLiteral("<div class=\"conversation\"><h3>") + partner +
                QStringLiteral("<span class=\"badge\">") + QString::number(conversation.messages.size()) +
                QStringLiteral("</span></h3><div class=\"thread\">");
        // The classes mine and theirs put the bubble on the right or left. Line breaks in the
        // message survive through the pre-wrap rule of the text class, so they need no tags.
        // localTime yields only digits and separators and goes in unescaped.
        for (const ChatLine &line : conversation.messages) {
            body += QStringLiteral("<div class=\"bubble ") +
                    (line.mine ? QStringLiteral("mine") : QStringLiteral("theirs")) +
                    QStringLiteral("\"><div class=\"who\">") + (line.mine ? QStringLiteral("You") : partner) +
                    QStringLiteral(" · ") + localTime(line.timestamp) + QStringLiteral("</div><div class=\"text\">") +
                    escapeHtml(line.displayText()) + QStringLiteral("</div></div>");
        }
        body += QStringLiteral("</div></div>");
    }
    // This number counts conversations, while the badge at each partner counts messages.
    return section(QStringLiteral("Conversations (%1)").arg(conversations.size()), body);
}

} // namespace

// The ampersand must be replaced first. The later replacements bring in ampersands of their own,
// which would otherwise be escaped again, so that a less-than sign would show as the text &lt; on
// the page. Apostrophes stay as they are, so attribute values have to stand in double quotes, as
// they do throughout this page.
QString escapeHtml(const QString &text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return escaped;
}

// Turns any JSON value into finished HTML: a dash for null or an empty string, local time for a
// string that parses, and otherwise the escaped value itself, so unknown formats stay readable.
QString formatTime(const Json &value) {
    if (value.is_null()) return kDash;
    const QString raw = plain(&value);
    if (raw.isEmpty()) return kDash;
    // Only strings are parsed. A number is shown as its digits and is not taken for a count of
    // seconds.
    const auto time = value.is_string() ? DateTime::parse(raw) : std::nullopt;
    if (!time) return escapeHtml(raw);
    return localTime(*time);
}

// The pieces are appended in page order, and the tags opened in the first literal are closed by
// the footer, so new sections belong between the two. Only document and conversations hold outside
// text; links holds paths inside the archive.
QString renderArchiveHtml(const Json &document, const QHash<QString, QString> &links,
                          const QList<Conversation> &conversations, const QDateTime &builtAt) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                  "<title>Corvantis Data Archive</title>\n<style>") +
                   QString::fromLatin1(kStyle) + QStringLiteral("</style>\n</head>\n<body>\n<main>\n");
    // builtAt is printed in the zone it carries, without the conversion that localTime makes for
    // the times in the document.
    html += QStringLiteral("<header><div class=\"wordmark\">CORVANTIS</div><div class=\"subtitle\">DATA "
                           "ARCHIVE</div><div class=\"exported\">Exported ") +
            builtAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("</div></header>\n");

    // Read raw so that an absent or empty note leaves out its whole box; escaped when written.
    const QString note = plain(member(document, "note"));
    if (!note.isEmpty()) html += QStringLiteral("<div class=\"note\">") + escapeHtml(note) + QStringLiteral("</div>\n");

    // These four sections disappear when their object is missing, while the matches and the tables
    // after them stay and say that there is nothing to show.
    if (const Json *account = objectMember(document, "account")) html += accountSection(*account);
    if (const Json *profile = objectMember(document, "profile")) html += profileSection(*profile, links);
    if (const Json *identity = objectMember(document, "identity")) html += identitySection(*identity, links);
    if (const Json *preferences = objectMember(document, "preferences")) html += preferencesSection(*preferences);
    html += matchesSection(listMember(document, "matches"), links);
    html += tableSection(
        QStringLiteral("Likes sent"), listMember(document, "likes_sent"),
        {QStringLiteral("Counterpart"), QStringLiteral("When"), QStringLiteral("Viewed"), QStringLiteral("Active")},
        likeCells);
    html += tableSection(
        QStringLiteral("Likes received"), listMember(document, "likes_received"),
        {QStringLiteral("Counterpart"), QStringLiteral("When"), QStringLiteral("Viewed"), QStringLiteral("Active")},
        likeCells);
    html += tableSection(
        QStringLiteral("Blocked users"), listMember(document, "blocked_users"),
        {QStringLiteral("UUID"), QStringLiteral("Reported"), QStringLiteral("Reason"), QStringLiteral("When")},
        [](const Json &blocked) -> QStringList {
            // The order follows the headings UUID, Reported, Reason, When. A missing reason leaves
            // its cell blank, and a missing time shows the dash.
            return {text(blocked, "blocked_uuid"), yesNo(blocked, "reported"), text(blocked, "report_reason"),
                    timeOf(blocked, "created_at")};
        });
    html +=
        tableSection(QStringLiteral("Linked devices"), listMember(document, "devices"),
                     {QStringLiteral("Platform"), QStringLiteral("Model"), QStringLiteral("OS"), QStringLiteral("App"),
                      QStringLiteral("Linked")},
                     [](const Json &device) -> QStringList {
                         // Manufacturer and model share one cell, as do the name and version of
                         // the system, so seven members fill the five columns.
                         return {text(device, "platform"), joinedPresent(device, "device_manufacturer", "device_model"),
                                 joinedPresent(device, "os_name", "os_version"), text(device, "app_version"),
                                 timeOf(device, "first_linked_at")};
                     });
    // Unlike the other tables, this one is left out completely when there are no entries, so the
    // test comes before tableSection, which would show "None." A row gives only the platform and
    // the time of registration.
    const Json *pushTokens = listMember(document, "push_tokens");
    if (pushTokens && !pushTokens->empty())
        html += tableSection(QStringLiteral("Push tokens"), pushTokens,
                             {QStringLiteral("Platform"), QStringLiteral("Registered")},
                             [](const Json &token) -> QStringList {
                                 return {text(token, "platform"), timeOf(token, "registered_at")};
                             });
    html += conversationsSection(conversations);
    // The two file names must match the entries that AccountExportService::buildArchive adds. This
    // literal also closes main, body and html, so nothing may be appended after it.
    html += QStringLiteral("<footer>The complete machine-readable data is in <code>data/export.json</code> and "
                           "<code>data/chats.json</code>.</footer>\n</main>\n</body>\n</html>\n");
    return html;
}

} // namespace cv::account_export
