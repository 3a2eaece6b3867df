#pragma once
// A window as the application has it (navigator and modal host) holding a
// SafespaceScreen whose list controller talks to a local HTTP server with
// fixed answers; pushed routes become labelled pages.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "data/services/api/fake_api_session.h"
#include "data/services/identity/identity_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/storage_scope.h"
#include "support/fake_time.h"
#include "support/live/fake_live_ports.h"
#include "support/task_runner.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "ui/safespace/screen/safespace_screen.h"

namespace cv::safespace::test {

// Server forms of the records the list reads.
QByteArray matchJson(const QString &uuid, const QString &nickname, const QString &extra = {});
QByteArray likeJson(const QString &id, const QString &nickname);
QByteArray lastMessageJson(const QString &id, const QString &type = QStringLiteral("TEXT"));

class SafespaceScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fixed answers of the list's two reads.
    void serve(QList<QByteArray> matches, QList<QByteArray> likes = {});
    // Opens the Safespace on the navigator and waits until it has loaded.
    SafespaceScreen *open();
    // Lets the navigator's fade end.
    void settle();
    int requestsTo(const QByteArray &method, const QString &pathStart) const;
    // Clicks the top dialog's "cancel" or "confirm" button; false without one.
    bool answerDialog(const char *button);
    QString dialogText(const char *name) const;

    cv::test::FakeTime time;
    cv::test::TestHttpServer server;
    QWidget window;
    ui::Navigator *navigator = nullptr;
    ui::ModalHost *modals = nullptr;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<chat::SafespaceInboxController> inbox;
    chat::SafespaceListServices services;
    QPointer<SafespaceScreen> screen;
    QByteArray matchesBody = "[]";
    QByteArray likesBody = "[]";
};

} // namespace cv::safespace::test
