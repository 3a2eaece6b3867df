/*
 * Holds the script of the dashboard's tour: one function turns two progress flags into a stage,
 * the other turns a fixed table of lines into coach steps. Neither keeps state between calls, so
 * the caller owns the flags and decides when to ask again.
 */
#include "ui/dashboard/dashboard_tour_steps.h"

namespace cv::dashboard {

DashboardTourStage dashboardTourStage(bool coaching, bool farewell) {
    // Coaching is tested first, so farewell counts only once coaching has begun: (false, true)
    // still gives arrival.
    if (!coaching) return DashboardTourStage::arrival;
    return farewell ? DashboardTourStage::farewell : DashboardTourStage::coach;
}

std::vector<ui::MascotCoachStep> dashboardCoachSteps(const std::function<ui::AnchorKey(const QString &)> &keyFor) {
    struct Line {
        const char *anchor;
        ui::MascotState state;
        const char *title;
        const char *text;
    };
    static const Line kLines[] = {
        {"roulette", ui::MascotState::happy, "ZEMI ROULETTE",
         "This is where you find people. Spin it to meet someone new."},
        {"chats", ui::MascotState::talking, "CHATS", "Your identity's conversations land right here."},
        {"purge", ui::MascotState::thinking, "PURGE IDENTITY",
         "Burn this identity whenever you want and create a fresh one."},
        {"safe", ui::MascotState::happy, "SAFESPACE",
         "Everyone you matched with stays here, even after your identity is gone."},
    };
    std::vector<ui::MascotCoachStep> steps;
    // The steps keep the table's order. Without keyFor each step gets a null key, since calling an
    // empty std::function would throw.
    for (const Line &line : kLines)
        steps.push_back({.targetKey = keyFor ? keyFor(QString::fromLatin1(line.anchor)) : nullptr,
                         .state = line.state,
                         .wiggle = false,
                         .title = QString::fromLatin1(line.title),
                         .text = QString::fromUtf8(line.text)});
    return steps;
}

} // namespace cv::dashboard
