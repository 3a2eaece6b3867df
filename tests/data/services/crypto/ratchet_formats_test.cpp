// Stored and wire formats of the ratchet: exact key orders, optional keys,
// strict reading and key-length checks.

#include <gtest/gtest.h>

#include "domain/models/ratchet_state.h"
#include "util/encoding.h"

namespace cv {
namespace {

// Checks how ratchet states, message headers and prekey bundles turn into JSON text and back. The
// helpers build 32-byte keys from one repeated letter, so an expected text can be assembled from
// letters and two swapped fields show up. The writing tests compare with exact literals. The
// reading tests start from a valid value, damage or respell a copy of it, and expect a throw or an
// equal object. The tests share no state, so they can run in any order.
QByteArray key(char fill) { return QByteArray(32, fill); }
QString b64(const QByteArray &bytes) { return toBase64(bytes); }

// Encodes arbitrary JSON the way a header travels, which allows headers that toBase64() would not
// write, such as ones with nulls or missing keys.
QString headerText(const Json &json) { return toBase64(dumpJson(json)); }

// An unset chain key, partner key or initial-message field leaves no key in the JSON, not a null.
// The counters and "skip" are written even when they are zero or empty.
TEST(RatchetStateFormat, FreshResponderWritesOnlyRequiredKeys) {
    const RatchetState state(key('p'), key('P'), QByteArray(32, '\0'));
    const Json json = state.toJson();
    std::vector<std::string> keys;
    // Json keeps its members in insertion order, so the list built here checks the order of the
    // keys as well as their names.
    for (const auto &[name, value] : json.items())
        keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"rk", "dhs_priv", "dhs_pub", "ns", "nr", "pn", "skip"}));
    EXPECT_EQ(json["skip"], Json::object());
    EXPECT_EQ(RatchetState::fromJsonString(state.toJsonString()), state);
}

TEST(RatchetStateFormat, FullStateKeepsKeyOrderAndRoundTrips) {
    RatchetState state(key('p'), key('P'), key('r'));
    state.sendChainKey = key('s');
    state.recvChainKey = key('c');
    state.theirRatchetPublicKey = key('t');
    state.sendMessageNumber = 3;
    state.recvMessageNumber = 7;
    state.prevSendChainLength = 2;
    // Number 10 goes in before number 2, so sorting the entries by message number, when writing or
    // reading, would swap them and fail the checks below.
    state.skippedMessageKeys.insert(skippedKeyId(key('t'), 10), key('1'));
    state.skippedMessageKeys.insert(skippedKeyId(key('t'), 2), key('2'));
    state.initEphemeralPublicKey = key('e');
    state.initSenderIdentityKey = key('i');
    // Zero is a valid id: it must be written as "opk_id":0 and not be mistaken for an absent
    // value.
    state.initOnetimePreKeyId = 0;

    const QString text = state.toJsonString();
    // The first arg() call fills %1 to %9, the most it takes as strings at once, and leaves %10
    // for the second call. %6 appears three times because a skipped key's id is the base64 ratchet
    // key, a colon and the message number.
    const QString expected =
        QStringLiteral(R"({"rk":"%1","cks":"%2","ckr":"%3","dhs_priv":"%4","dhs_pub":"%5","dhr":"%6","ns":3,"nr":7,)"
                       R"("pn":2,"skip":{"%6:10":"%7","%6:2":"%8"},"ek":"%9","ik_a":"%10","opk_id":0})")
            .arg(b64(key('r')), b64(key('s')), b64(key('c')), b64(key('p')), b64(key('P')), b64(key('t')),
                 b64(key('1')), b64(key('2')), b64(key('e')))
            .arg(b64(key('i')));
    EXPECT_EQ(text, expected);
    const RatchetState back = RatchetState::fromJsonString(text);
    EXPECT_EQ(back, state);
    // Looks at the entry order by itself: the entry inserted first must still be first after
    // reading.
    EXPECT_EQ(back.skippedMessageKeys.entries().first().first, skippedKeyId(key('t'), 10));
}

TEST(RatchetStateFormat, MissingOrNullSkipReadsEmpty) {
    // This state has no skipped keys but would still write "skip":{}, so the member has to be
    // erased to test its absence.
    Json json = RatchetState(key('p'), key('P'), key('r')).toJson();
    json.erase("skip");
    EXPECT_TRUE(RatchetState::fromJson(json).skippedMessageKeys.isEmpty());
    json["skip"] = nullptr;
    // A null optional key reads as unset, the same as a missing one. Required keys get no such
    // leniency, as the "rk null" case below shows.
    json["cks"] = nullptr;
    EXPECT_TRUE(RatchetState::fromJson(json).skippedMessageKeys.isEmpty());
    EXPECT_FALSE(RatchetState::fromJson(json).sendChainKey.has_value());
}

TEST(RatchetStateFormat, StrictReadingRejectsBadStates) {
    const Json good = RatchetState(key('p'), key('P'), key('r')).toJson();
    struct Case {
        const char *name;
        std::function<void(Json &)> spoil;
    };
    // Each entry spoils one member of an otherwise valid state, so a throw can be put down to that
    // member.
    const std::vector<Case> cases = {
        {"rk missing", [](Json &j) { j.erase("rk"); }},
        {"rk null", [](Json &j) { j["rk"] = nullptr; }},
        {"dhs_pub missing", [](Json &j) { j.erase("dhs_pub"); }},
        {"ns missing", [](Json &j) { j.erase("ns"); }},
        {"nr as text", [](Json &j) { j["nr"] = "0"; }},
        {"rk not base64", [](Json &j) { j["rk"] = "***"; }},
        {"rk 31 bytes", [](Json &j) { j["rk"] = toBase64(QByteArray(31, 'r')).toStdString(); }},
        {"cks 33 bytes", [](Json &j) { j["cks"] = toBase64(QByteArray(33, 'c')).toStdString(); }},
        {"skip as list", [](Json &j) { j["skip"] = Json::array(); }},
        {"skip value number",
         [](Json &j) {
             // The double braces make an object, not an array: nlohmann turns a list of pairs that
             // start with strings into members, here {"a:1":5}.
             j["skip"] = Json{{"a:1", 5}};
         }},
        {"skip key short",
         [](Json &j) {
             // The text is proper base64 but decodes to 16 bytes instead of 32, so checking only
             // the type or the encoding would let it through.
             j["skip"] = Json{{"a:1", toBase64(QByteArray(16, 'k')).toStdString()}};
         }},
        {"opk_id as text", [](Json &j) { j["opk_id"] = "5"; }},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps the damage from adding up.
        Json spoiled = good;
        c.spoil(spoiled);
        EXPECT_ANY_THROW(RatchetState::fromJson(spoiled)) << c.name;
    }
    EXPECT_ANY_THROW(RatchetState::fromJsonString("not json"));
    // This is valid JSON, but a state must be an object at the top level.
    EXPECT_ANY_THROW(RatchetState::fromJsonString("[]"));
}

// Stored text is read without nlohmann's ordered parser (quadratic in the
// number of skipped keys); it must read every text exactly as that parser does.
TEST(RatchetStateFormat, ReadsStoredTextExactlyAsTheGeneralParser) {
    const QString id = b64(key('t'));
    const QString k1 = b64(key('1'));
    const QString k2 = b64(key('2'));
    RatchetState state(key('p'), key('P'), key('r'));
    state.recvChainKey = key('c');
    // Inserting 4 before 1 gives an order that sorting by number or by text would change, so a
    // reader that sorts is caught.
    state.skippedMessageKeys.insert(skippedKeyId(key('t'), 4), key('1'));
    state.skippedMessageKeys.insert(skippedKeyId(key('t'), 1), key('2'));
    const QString compact = state.toJsonString();
    const QString spaced = QString::fromStdString(state.toJson().dump(2));
    // A repeated key keeps its first place and takes its last value.
    QString repeatedSkip = compact;
    // The entries become 4 with k1, 1 with k2, then 4 again with k2. Read correctly, that is 4
    // with k2 followed by 1 with k2.
    repeatedSkip.replace(QStringLiteral("\"%1:1\":\"%2\"").arg(id, k2),
                         QStringLiteral("\"%1:1\":\"%2\",\"%1:4\":\"%3\"").arg(id, k2, k2));
    QString repeatedTop = compact;
    // The second "nr" wins, so the count stays 0. The unknown member "x" has nested values that
    // the reader must step over completely.
    repeatedTop.replace(QStringLiteral("\"nr\":0"), QStringLiteral("\"nr\":5,\"nr\":0,\"x\":[1,{\"y\":null}]"));
    QString escapedId = compact;
    escapedId.replace(QStringLiteral("%1:4").arg(id), QStringLiteral("%1\\u003a4").arg(id));

    const QStringList texts = {compact, spaced, repeatedSkip, repeatedTop, escapedId};
    for (const QString &text : texts) {
        const RatchetState general = RatchetState::fromJson(parseJson(text.toUtf8()));
        const RatchetState read = RatchetState::fromJsonString(text);
        EXPECT_EQ(read, general) << text.toStdString();
        // Compares the entries as a list too, so that a difference in order is reported as such.
        EXPECT_EQ(read.skippedMessageKeys.entries(), general.skippedMessageKeys.entries()) << text.toStdString();
    }
    // The loop only shows that both readers agree. This pins the value they agree on: the later
    // one, in the first place.
    EXPECT_EQ(RatchetState::fromJsonString(repeatedSkip).skippedMessageKeys.entries().first().second, key('2'));

    // In turn: text after the closing brace, a missing closing brace, a member without a value,
    // and no text at all.
    const QStringList malformed = {compact + QStringLiteral(" x"), compact.chopped(1), QStringLiteral("{\"rk\":}"), {}};
    for (const QString &bad : malformed)
        EXPECT_THROW(RatchetState::fromJsonString(bad), JsonTypeError) << bad.toStdString();
}

// Damaged session state is secret: its error names the place, never the text,
// and nesting too deep to walk is refused like anywhere else.
TEST(RatchetStateFormat, DamagedStateErrorsNeverQuoteTheState) {
    RatchetState state(key('p'), key('P'), key('r'));
    const QString secret = b64(key('r'));
    // The first text breaks only after the whole state has been read, the second right after the
    // secret, where an error quoting the last token would reveal it. The third opens 100000
    // arrays, which must end in a JsonTypeError and not in an exhausted stack.
    const QStringList damaged = {state.toJsonString().chopped(1) + QStringLiteral("!"),
                                 QStringLiteral("{\"rk\":\"%1\" \"x\"}").arg(secret),
                                 QString(QStringLiteral("[")).repeated(100000)};
    for (const QString &text : damaged) {
        try {
            // A try block is used because the message has to be inspected. An exception of another
            // type escapes it and fails the test.
            RatchetState::fromJsonString(text);
            ADD_FAILURE() << "accepted damaged state";
        } catch (const JsonTypeError &error) {
            // Searching for the first eight characters also catches a message that quotes only
            // part of the key.
            EXPECT_EQ(std::string(error.what()).find(secret.left(8).toStdString()), std::string::npos) << error.what();
        }
    }
}

TEST(RatchetHeaderFormat, WritesExactKeysInOrder) {
    // The empty braces leave ek, ik_a and opk_id unset, and the expected text then has no trace of
    // them.
    RatchetHeader plain{key('d'), 4, 2, {}, {}, {}};
    EXPECT_EQ(fromBase64(plain.toBase64()).value(),
              QStringLiteral(R"({"dh":"%1","n":4,"pn":2})").arg(b64(key('d'))).toUtf8());

    RatchetHeader initial{key('d'), 0, 0, key('e'), key('i'), 0};
    EXPECT_EQ(fromBase64(initial.toBase64()).value(),
              QStringLiteral(R"({"dh":"%1","n":0,"pn":0,"ek":"%2","ik_a":"%3","opk_id":0})")
                  .arg(b64(key('d')), b64(key('e')), b64(key('i')))
                  .toUtf8());
    EXPECT_EQ(RatchetHeader::fromBase64(initial.toBase64()), initial);
    EXPECT_TRUE(initial.isInitial());
    EXPECT_FALSE(plain.isInitial());
}

TEST(RatchetHeaderFormat, ReadsNullOptionalsAsAbsentAndRejectsBadHeaders) {
    const std::string dh = b64(key('d')).toStdString();
    const RatchetHeader withNulls = RatchetHeader::fromBase64(
        headerText(Json{{"dh", dh}, {"n", 1}, {"pn", 0}, {"ek", nullptr}, {"ik_a", nullptr}, {"opk_id", nullptr}}));
    EXPECT_FALSE(withNulls.ek.has_value());
    EXPECT_FALSE(withNulls.opkId.has_value());

    // The cases go from single members (type, presence, length) to the layers around them: the
    // base64, the JSON syntax, the UTF-8 and the top-level type.
    const std::vector<std::pair<const char *, QString>> bad = {
        {"n as text", headerText(Json{{"dh", dh}, {"n", "1"}, {"pn", 0}})},
        {"dh missing", headerText(Json{{"n", 1}, {"pn", 0}})},
        {"pn missing", headerText(Json{{"dh", dh}, {"n", 1}})},
        {"dh short", headerText(Json{{"dh", b64(QByteArray(16, 'd')).toStdString()}, {"n", 1}, {"pn", 0}})},
        {"ek number", headerText(Json{{"dh", dh}, {"n", 1}, {"pn", 0}, {"ek", 3}})},
        {"opk_id text", headerText(Json{{"dh", dh}, {"n", 1}, {"pn", 0}, {"opk_id", "3"}})},
        {"not base64", QStringLiteral("@@@")},
        {"not json", toBase64("hello")},
        {"not utf-8", toBase64(QByteArray("{\"dh\":\"\xff\"}"))},
        {"array", toBase64("[]")},
    };
    for (const auto &[name, text] : bad)
        EXPECT_ANY_THROW(RatchetHeader::fromBase64(text)) << name;
}

// Headers as this system writes them are read without the JSON parser; any
// other spelling of the same header must read the same, and near misses of
// the written form must still be refused.
TEST(RatchetHeaderFormat, WrittenFormAndOtherSpellingsReadAlike) {
    const QByteArray slashes(32, '\xff'); // base64 full of '/', which JSON may escape
    // The values cover a single zero, a change in digit count (10 and 9), an 18-digit number, and
    // ek and ik_a each without the other.
    const std::vector<RatchetHeader> headers = {
        {key('d'), 0, 0, {}, {}, {}},
        {slashes, 10, 9, {}, {}, {}},
        {key('d'), 999'999'999'999'999'999, 1, key('e'), key('i'), 0},
        {key('d'), 1, 2, key('e'), {}, 281'474'976'710'655},
        {key('d'), 1, 2, {}, key('i'), {}},
    };
    for (const RatchetHeader &header : headers) {
        const QString written = header.toBase64();
        EXPECT_EQ(RatchetHeader::fromBase64(written), header) << written.toStdString();

        Json json = parseJson(fromBase64(written).value());
        const QByteArray spaced = QByteArray::fromStdString(json.dump(1));
        QByteArray escaped = fromBase64(written).value();
        escaped.replace("/", "\\/").replace("\"n\"", "\"\\u006e\"");
        Json reordered = Json::object();
        // Setting pn first fixes its place at the front. The loop then assigns it again without
        // moving it, giving pn, dh, n and the rest.
        reordered["pn"] = json["pn"];
        for (const auto &[name, value] : json.items())
            reordered[name] = value;
        Json extended = json;
        // An unknown member with a nested object must be ignored, not refused.
        extended["v"] = {{"nested", true}};
        for (const QByteArray &text : {spaced, escaped, dumpJson(reordered), dumpJson(extended)})
            EXPECT_EQ(RatchetHeader::fromBase64(toBase64(text)), header) << text.toStdString();
    }
    // Numbers the written form never holds go through the JSON parser.
    const std::string dh = b64(key('d')).toStdString();
    // A negative count is read as it stands, and 10^18 has 19 digits, one more than the longest
    // number in the list above.
    EXPECT_EQ(RatchetHeader::fromBase64(headerText(Json{{"dh", dh}, {"n", -1}, {"pn", 1'000'000'000'000'000'000}})),
              (RatchetHeader{key('d'), -1, 1'000'000'000'000'000'000, {}, {}, {}}));

    const QString d = b64(key('d'));
    // The last two are easy to miss by length alone: 31 bytes also encode to 44 characters, and
    // the backslash replaces one character instead of adding one.
    const std::vector<QString> nearMisses = {
        QStringLiteral(R"({"dh":"%1","n":01,"pn":0})").arg(d),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":0}x)").arg(d),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":0,})").arg(d),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":})").arg(d),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":0)").arg(d),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":0,"ek":"%2"})").arg(d, b64(QByteArray(16, 'e'))),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":0,"opk_id":-})").arg(d),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":0})").arg(b64(QByteArray(31, 'd'))),
        QStringLiteral(R"({"dh":"%1","n":1,"pn":0})").arg(d.left(20) + "\\" + d.mid(21)),
    };
    for (const QString &text : nearMisses)
        EXPECT_ANY_THROW(RatchetHeader::fromBase64(toBase64(text.toUtf8()))) << text.toStdString();
}

TEST(PreKeyBundleFormat, OptionalOneTimePreKeyAndLengthChecks) {
    const Json full{{"identity_key", b64(key('i')).toStdString()},
                    {"signing_public_key", b64(key('s')).toStdString()},
                    {"signed_prekey_public", b64(key('p')).toStdString()},
                    {"signed_prekey_signature", b64(QByteArray(64, 'g')).toStdString()},
                    {"onetime_prekey", b64(key('o')).toStdString()},
                    {"onetime_prekey_id", 42}};
    const PreKeyBundle bundle = PreKeyBundle::fromJson(full);
    EXPECT_EQ(bundle.onetimePrekeyId, 42);
    // The bundle keeps its keys as base64 text, not as decoded bytes.
    EXPECT_EQ(bundle.signedPrekeyPublic, b64(key('p')));
    EXPECT_EQ(PreKeyBundle::fromJson(bundle.toJson()).toJson(), full);

    // Absence comes in both forms here, an erased member and null ones, and a bundle without a
    // one-time prekey must still be accepted.
    Json withoutOtpk = full;
    withoutOtpk.erase("onetime_prekey");
    withoutOtpk["onetime_prekey_id"] = nullptr;
    withoutOtpk["signing_public_key"] = nullptr;
    const PreKeyBundle partial = PreKeyBundle::fromJson(withoutOtpk);
    EXPECT_FALSE(partial.onetimePrekey.has_value());
    EXPECT_FALSE(partial.onetimePrekeyId.has_value());
    EXPECT_FALSE(partial.signingPublicKey.has_value());

    // Lengths are checked on the decoded bytes: 64 for the signature and 32 for a key, so 63 and
    // 31 are refused.
    const std::vector<std::pair<const char *, std::function<void(Json &)>>> bad = {
        {"identity missing", [](Json &j) { j.erase("identity_key"); }},
        {"spk missing", [](Json &j) { j.erase("signed_prekey_public"); }},
        {"identity number", [](Json &j) { j["identity_key"] = 1; }},
        {"otpk id text", [](Json &j) { j["onetime_prekey_id"] = "42"; }},
        {"signature 63 bytes", [](Json &j) { j["signed_prekey_signature"] = b64(QByteArray(63, 'g')).toStdString(); }},
        {"spk 31 bytes", [](Json &j) { j["signed_prekey_public"] = b64(QByteArray(31, 'p')).toStdString(); }},
    };
    for (const auto &[name, spoil] : bad) {
        Json spoiled = full;
        spoil(spoiled);
        EXPECT_ANY_THROW(PreKeyBundle::fromJson(spoiled)) << name;
    }
}

} // namespace
} // namespace cv
