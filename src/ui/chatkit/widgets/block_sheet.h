#pragma once
// The block confirmation and the partner info sheet (report or block the
// partner). The sheets only ask: each closes itself before its action runs,
// so the next sheet opens on a clear window.

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/chatkit/widgets/chat_sheet.h"

namespace cv::ui {

class BlockSheet : public ChatSheet {
    Q_OBJECT
public:
    explicit BlockSheet(const QString &nickname, QWidget *parent = nullptr);
    SheetButton *cancelButton() const { return _cancel; }
    SheetButton *blockButton() const { return _block; }

private:
    SheetButton *_cancel;
    SheetButton *_block;
};

// A full-width red-tinted row with an icon and a label.
class SheetActionRow : public QAbstractButton {
    Q_OBJECT
public:
    SheetActionRow(const QString &icon, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {240, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
};

class PartnerInfoSheet : public ChatSheet {
    Q_OBJECT
public:
    enum class Choice { report = 1, block = 2 };
    PartnerInfoSheet(const QString &nickname, const QString &subtitle, QWidget *parent = nullptr);
    SheetActionRow *reportRow() const { return _report; }
    SheetActionRow *blockRow() const { return _block; }

private:
    SheetActionRow *_report;
    SheetActionRow *_block;
};

// Asks to block; after "BLOCK" the sheet closes, then `confirm` runs and is
// awaited. Completes when the sheet is closed (and the confirmation done).
QCoro::Task<void> showBlockSheet(QWidget *context, QString nickname, std::function<QCoro::Task<void>()> confirm);

// The partner's name and subtitle with REPORT and BLOCK; the chosen action
// runs after the sheet has closed.
QCoro::Task<void> showPartnerInfoSheet(QWidget *context, QString subtitle, QString nickname,
                                       std::function<void()> onBlock, std::function<void()> onReport);

} // namespace cv::ui
