#pragma once
// Drives the console's no-signal preview: a flag the offline overlay follows.

#include <QObject>
#include <QStringList>

namespace cv::debug {

class OfflinePreviewService : public QObject {
    Q_OBJECT
public:
    static OfflinePreviewService &instance();
    explicit OfflinePreviewService(QObject *parent = nullptr) : QObject(parent) {}

    bool shown() const { return _shown; }
    void setShown(bool shown);
    void hide() { setShown(false); }

    // The console command "offline <on|off>" (toggles without an argument).
    QString runDebugCommand(const QStringList &words);

signals:
    void shownChanged(bool shown);

private:
    bool _shown = false;
};

} // namespace cv::debug
