#pragma once
// The settings family: the settings hub the dashboard's and the onboarding's
// gear open, the legal pages, the accounts screen, and the real-person
// profile the Safespace opens.

#include <QColor>
#include <QWidget>
#include <functional>

#include "config/legal_pages.h"
#include "data/services/core/injector.h"

namespace cv {

void registerSettingsRoutes(Injector &locator);

// Pushes the settings hub over `from`'s page; `logout` is the opener's
// confirmed sign-out.
void openSettingsScreen(QWidget *from, const QColor &accent, std::function<void()> logout);
// Pushes the legal page that hands `kind` to the browser and closes again.
void openLegalPage(QWidget *from, LegalPageKind kind, const QColor &accent);

} // namespace cv
