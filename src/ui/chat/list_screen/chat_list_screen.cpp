/*
 * Shows the conversation page and keeps it in step with its ChatListSource. Each change signal
 * runs _rebuild, which picks the spinner, the empty state or the scrolling column, and for the
 * column _syncTiles matches tiles to conversations by partner id. The tiles share the screen's
 * three animation controllers and call back into openChat and requestDelete. Work that suspends
 * runs detached, so it holds its own copies of what it needs and goes through _lifetime before
 * relying on the screen.
 */
#include "ui/chat/list_screen/chat_list_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/services/identity/identity_service.h"
#include "domain/models/identity_ui.h"
#include "routing/route_names.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chat/list_screen/delete_chat_dialog.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/slim_scroll_bar.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::chat {

using ui::whiteAt;

namespace {
const QColor kNeutral = ui::argb(0xFF1A1A1A);
const QString kRadarGlyph = QString(QChar(0xf04e));
const QString kLoadingKey = QStringLiteral("loading");
const QString kEmptyKey = QStringLiteral("empty");
const QString kListKey = QStringLiteral("list");
constexpr int kFabMargin = 24;

// Both the source and the callback are taken by value, so the coroutine frame keeps them while
// bind is suspended, even if the screen is destroyed meanwhile.
QCoro::Task<void> bindThenReveal(std::shared_ptr<ChatListSource> controller, Identity identity,
                                 std::function<void()> reveal) {
    co_await controller->bind(std::move(identity));
    reveal();
}

// The hairline under the header.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), whiteAt(0.06)); }
};
} // namespace

// With a null identity service both functions stay empty: the page then does not bind the list,
// and a deletion never blocks. The lambdas share ownership of the service, so it lives as long as
// the ports do. The openChat and openRoulette ports are left for the caller to fill.
ChatListScreenPorts ChatListScreenPorts::withIdentityService(std::shared_ptr<ChatListController> controller,
                                                             std::shared_ptr<IdentityService> identity) {
    ChatListScreenPorts ports;
    ports.list = chatListSourceOf(std::move(controller));
    if (identity) {
        ports.currentIdentity = [identity] { return identity->cachedIdentity(); };
        ports.blockUser = [identity](QString id) { return identity->blockUser(std::move(id)); };
    }
    return ports;
}

ChatListScreen::ChatListScreen(ChatListScreenPorts ports, QWidget *parent) : QWidget(parent), _ports(std::move(ports)) {
    setObjectName(QStringLiteral("ChatListScreen"));
    Q_ASSERT(_ports.list);
    // Chats that are already there appear in place at 1. An empty list starts at 0, the value
    // _revealOnFirstChats looks for before it plays the entrance.
    _entrance.setValue(_ports.list->chats().isEmpty() ? 0.0 : 1.0);
    _pulse.repeat(true);
    _orbit.repeat(false);

    _background = new ui::AtmosphereBackground(pageColor(), false, 0.4, this);
    const ui::CentredColumn page = ui::makeCentredColumn(kColumnMaxWidth, QMargins(20, 0, 20, 0));
    QWidget *track = page.track;
    QWidget *content = page.content;
    QVBoxLayout *column = page.column;
    column->addWidget(_buildHeader(content));
    _body = new ui::FadeSwitcher(280, Qt::AlignCenter, content);
    _body->setObjectName(QStringLiteral("chatListBody"));
    column->addWidget(_body, 1);
    _background->setContent(track);

    _fab = new ui::RouletteFab(
        pageColor(), [this] { openRoulette(); }, this);
    _fab->setObjectName(QStringLiteral("chatListRouletteButton"));

    // Connected before the bind below, so changes made during it are seen. The rebuild comes first
    // so that the tiles exist when the entrance starts.
    connect(_ports.list.get(), &ChatListSource::changed, this, [this] {
        _rebuild();
        _revealOnFirstChats();
    });
    _rebuild();
    if (_ports.currentIdentity) {
        if (std::optional<Identity> me = _ports.currentIdentity()) {
            // The reveal is tried again when the bind ends, because a change that arrived while
            // the page was hidden did not start the entrance. The screen stays usable while the
            // bind is running.
            startDetached(bindThenReveal(_ports.list, *me, _lifetime.guard([this] { _revealOnFirstChats(); })),
                          QStringLiteral("Chat list binding"));
        }
    }
}

// The body runs before the members and child widgets are destroyed, so the guarded callbacks are
// cut off while the screen is still whole.
ChatListScreen::~ChatListScreen() { _lifetime.expire(); }

// The identity the list is bound to wins over the current one, and grey is used when neither is
// known. The constructor already calls this before any bind, hence the fallbacks.
QColor ChatListScreen::pageColor() const {
    if (const auto &bound = _ports.list->identity()) return IdentityUI::uniqueColor(*bound);
    if (_ports.currentIdentity) {
        if (std::optional<Identity> me = _ports.currentIdentity()) return IdentityUI::uniqueColor(*me);
    }
    return kNeutral;
}

QString ChatListScreen::bodyKey() const { return _body->currentKey(); }

bool ChatListScreen::showsEmptyState() const { return _body->currentKey() == kEmptyKey; }

QList<ChatListTile *> ChatListScreen::tiles() const {
    QList<ChatListTile *> shown;
    // An entry turns null once Qt has destroyed its tile, so the result can be shorter than
    // _order.
    for (const QPointer<ChatListTile> &tile : _order)
        if (tile) shown.append(tile);
    return shown;
}

// An unknown id yields a null pointer, which the tile callbacks rely on.
ChatListTile *ChatListScreen::tileFor(const QString &partnerId) const { return _tiles.value(partnerId); }

QWidget *ChatListScreen::_buildHeader(QWidget *parent) {
    auto *header = new QWidget(parent);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    auto *back = new ui::AppBackButton(nullptr, header);
    back->setObjectName(QStringLiteral("chatListBack"));
    row->addWidget(back);
    auto *title =
        new ui::StyledText(QStringLiteral("MESSAGES"),
                           {.font = ui::Fonts::text(15, QFont::Black), .color = Qt::white, .letterSpacing = 4});
    title->setObjectName(QStringLiteral("chatListTitle"));
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    // An empty space as wide as the back button balances the row, so the title is centred on the
    // page and not on what the button leaves over.
    row->addSpacing(ui::AppBackButton::kSize);
    column->addLayout(row);
    column->addWidget(new Hairline(header));
    return header;
}

void ChatListScreen::_rebuild() {
    const QColor color = pageColor();
    _background->setAccentColor(color);
    // Loading is tested before emptiness, so a list that is still being fetched shows the spinner
    // and not the empty message.
    if (_ports.list->isLoading()) {
        _body->setChild(kLoadingKey, new ui::OrbitSpinner(color, 72));
        return;
    }
    if (_ports.list->chats().isEmpty()) {
        _body->setChild(kEmptyKey, new ui::OrbitEmptyState(color, kRadarGlyph, QStringLiteral("NO SIGNALS YET"),
                                                           QStringLiteral("spin the roulette to start")));
        return;
    }
    // An existing column is reused, which keeps its tiles and scroll position across changes. It
    // is built anew after another body was shown or when the scroll area has been destroyed.
    if (_body->currentKey() != kListKey || !_list) {
        auto *list = new QScrollArea;
        list->setObjectName(QStringLiteral("chatList"));
        list->setFrameShape(QFrame::NoFrame);
        list->setWidgetResizable(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        list->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
        // The kit's slim bar over the dark page instead of the platform's.
        list->setVerticalScrollBar(new ui::SlimScrollBar(Qt::Vertical));
        list->viewport()->setAutoFillBackground(false);
        auto *inner = new QWidget;
        inner->setAutoFillBackground(false);
        auto *tilesColumn = new QVBoxLayout(inner);
        // The bottom margin is the button's area plus its margin above and below, so the last tile
        // can be scrolled clear of the round button.
        tilesColumn->setContentsMargins(0, 16, 10, ui::RouletteFab::kArea + 2 * kFabMargin);
        tilesColumn->setSpacing(0);
        tilesColumn->addStretch(1);
        list->setWidget(inner);
        // These tiles belong to the previous scroll area. Forgetting them makes _syncTiles create
        // new ones instead of pulling the old ones out of a body that may still be fading.
        _tiles.clear();
        _order.clear();
        _list = list;
        _listColumn = tilesColumn;
        _body->setChild(kListKey, list);
    }
    _syncTiles();
}

// Matches the tiles to the list, reusing by partner id. With tiles A, B, C and the list C, A, D,
// the tiles C and A get new data with index 0 and 1, D is created with index 2, and B is deleted.
void ChatListScreen::_syncTiles() {
    if (!_listColumn) return;
    const ChatListSource &list = *_ports.list;
    std::optional<QString> myId;
    if (list.identity()) myId = list.identity()->id;
    QHash<QString, QPointer<ChatListTile>> kept;
    QList<QPointer<ChatListTile>> order;
    int index = 0;
    for (const ChatPartner &chat : list.chats()) {
        const QString id = chat.partner.id.value_or(QString());
        ChatListTileData data{chat, index++, myId, std::nullopt};
        if (list.previews().contains(id)) data.previewText = list.previews().value(id);
        // Taking the tile out leaves in _tiles just those whose conversation is gone, which the
        // loop further down deletes.
        QPointer<ChatListTile> tile = _tiles.take(id);
        if (tile) {
            tile->setData(std::move(data));
        } else {
            // Tap and delete read the tile's conversation as it is then.
            auto current = [this, id]() -> std::optional<ChatPartner> {
                // Null once the conversation has left the list; the gesture then does nothing.
                ChatListTile *shown = tileFor(id);
                if (!shown) return std::nullopt;
                return shown->data().chat;
            };
            tile = new ChatListTile(std::move(data), ChatListAnimations{&_entrance, &_pulse, &_orbit},
                                    _lifetime.guard([this, current] {
                                        // The optional holds a copy, so the partner passed on
                                        // stays valid even if the tile gets new data during the
                                        // call.
                                        if (auto chat = current()) openChat(chat->partner);
                                    }),
                                    _lifetime.guard([this, current] {
                                        if (auto chat = current()) requestDelete(*chat);
                                    }),
                                    _listColumn->parentWidget());
        }
        kept.insert(id, tile);
        order.append(tile);
    }
    // Deletion is deferred because a change can arrive while one of the tile's own event handlers
    // is still running.
    for (const QPointer<ChatListTile> &gone : std::as_const(_tiles))
        if (gone) gone->deleteLater();
    _tiles = kept;
    _order = order;
    // The layout holds the tiles in list order, then the stretch.
    for (const QPointer<ChatListTile> &tile : std::as_const(_order))
        _listColumn->removeWidget(tile);
    // Inserting from position 0 puts the tiles ahead of the stretch and of tiles still waiting for
    // their deletion.
    for (int i = 0; i < _order.size(); ++i)
        _listColumn->insertWidget(i, _order[i]);
}

// Safe to call on every change: an entrance that has moved off 0, or that began at 1, is not
// played again.
void ChatListScreen::_revealOnFirstChats() {
    if (!isVisible() || _ports.list->chats().isEmpty() || _entrance.value() != 0.0) return;
    _entrance.forward();
}

void ChatListScreen::openChat(const Identity &partner) {
    if (_ports.openChat) {
        _ports.openChat(this, partner);
        return;
    }
    // Without a navigator above this widget the tap has no effect.
    if (ui::Navigator *navigator = ui::Navigator::of(this))
        startDetached(navigator->pushNamed(routes::kRouletteChat, QVariant::fromValue(partner)),
                      QStringLiteral("Open chat"));
}

void ChatListScreen::requestDelete(const ChatPartner &chat) {
    startDetached(_deleteAfterConfirm(chat), QStringLiteral("Delete chat"));
}

// The conversation is taken by value because the caller's reference need not outlast the first
// suspension.
QCoro::Task<void> ChatListScreen::_deleteAfterConfirm(ChatPartner chat) {
    // Copied before the dialog is awaited, since the screen may be destroyed while it is open.
    // Past that point only locals are used, so a deletion once begun does not depend on the page.
    const LifetimeToken lifetime = _lifetime.token();
    const std::shared_ptr<ChatListSource> list = _ports.list;
    const std::function<QCoro::Task<bool>(QString)> blockUser = _ports.blockUser;
    const std::optional<DeleteChatAnswer> answer = co_await showDeleteChatDialog(this, chat.partner.nickname);
    if (!answer || !lifetime.alive() || !chat.partner.id) co_return;
    const QString partnerId = *chat.partner.id;
    co_await list->deleteChat(partnerId);
    // Blocking follows a completed deletion; if deleteChat throws, it is not reached. The result
    // of the block is not used.
    if (answer->alsoBlock && blockUser) co_await blockUser(partnerId);
}

void ChatListScreen::openRoulette() {
    const std::optional<Identity> &me = _ports.list->identity();
    // Uses the identity the list is bound to, so the button does nothing until there is one.
    if (!me || !_ports.openRoulette) return;
    _ports.openRoulette(this, *me);
}

// The screen has no layout of its own, so the background and the button are placed by hand on each
// resize.
void ChatListScreen::resizeEvent(QResizeEvent *) {
    _background->setGeometry(rect());
    _placeFab();
}

void ChatListScreen::_placeFab() {
    _fab->move(width() - kFabMargin - _fab->width(), height() - kFabMargin - _fab->height());
    // The button is a sibling of the background that carries the page and has to stay above it to
    // be seen and clicked.
    _fab->raise();
}

} // namespace cv::chat
