/*
 * Backs the identity form's ports with a FakeServer record and a scripted location source, so a
 * test decides what each request answers and reads afterwards how it was used. fakePorts binds the
 * picker, create and read coroutines to one shared FakeServer; a test may keep its pointer and
 * change the answers between calls. The coroutines never suspend on anything of their own, so an
 * answer is ready as soon as the task runs.
 */
#include "identity_fakes.h"

#include <stdexcept>

namespace cv::identity::test {

namespace {
// The server comes by value, so the coroutine frame holds its own reference. The limit is only
// recorded: the answer may be longer than it.
QCoro::Task<QStringList> pick(std::shared_ptr<FakeServer> server, int limit) {
    ++server->picks;
    server->lastPickLimit = limit;
    // QCoro moves what co_return names: hand out a copy.
    QStringList chosen = server->nextPick;
    co_return chosen;
}

QCoro::Task<std::optional<Identity>> create(std::shared_ptr<FakeServer> server, Identity identity, QStringList photos,
                                            std::optional<Coordinates> location) {
    // Recorded before the throw below, so a refused attempt still counts in creates.
    server->creates.push_back({std::move(identity), std::move(photos), location});
    if (server->createThrows) server->createThrows();
    std::optional<Identity> answer = server->createAnswer;
    co_return answer;
}

QCoro::Task<std::optional<Identity>> read(std::shared_ptr<FakeServer> server) {
    ++server->reads;
    if (server->readThrows) server->readThrows();
    std::optional<Identity> answer = server->readAnswer;
    co_return answer;
}
} // namespace

IdentityFormPorts fakePorts(std::shared_ptr<FakeServer> server, std::shared_ptr<LocationSource> location) {
    IdentityFormPorts ports;
    ports.pickImages = [server](int limit) { return pick(server, limit); };
    ports.createIdentity = [server](Identity identity, QStringList photos, std::optional<Coordinates> at) {
        return create(server, std::move(identity), std::move(photos), at);
    };
    ports.getIdentity = [server] { return read(server); };
    ports.location = std::move(location);
    return ports;
}

QCoro::Task<LocationPermission> FakeLocation::checkPermission() {
    ++checks;
    co_return permission;
}

QCoro::Task<LocationPermission> FakeLocation::requestPermission() {
    ++requests;
    co_return answerToRequest;
}

QCoro::Task<std::optional<GeoPosition>> FakeLocation::lastKnownPosition() {
    ++lastKnownAsks;
    co_return lastKnown;
}

QCoro::Task<GeoPosition> FakeLocation::currentPosition(qint64 timeoutMs) {
    ++currentAsks;
    // An empty current position fails, and so does a timeout of zero or less, even when a position
    // is set.
    if (!current || timeoutMs <= 0) throw std::runtime_error("no position");
    co_return *current;
}

Identity sampleIdentity(const QString &nickname) {
    Identity identity;
    identity.id = QStringLiteral("id-1");
    identity.nickname = nickname;
    identity.gender = QStringLiteral("W");
    identity.age = 25;
    identity.zemis = {ZemiType::talk};
    identity.duration = QStringLiteral("LIFETIME");
    return identity;
}

// The nickname carries spaces at both ends, so what is sent (trimmed) differs from what the form
// keeps.
void fillValidForm(IdentityController &controller) {
    controller.setNickname(QStringLiteral("  Ada Test "));
    controller.setGender(QStringLiteral("W"));
    controller.toggleZemi(ZemiType::flirt);
    controller.toggleZemi(ZemiType::talk);
    controller.setAge(25);
}

} // namespace cv::identity::test
