/*
 * Maps each legal page kind to its address and its heading through two independent switches, so a
 * new kind needs a case in both.
 */
#include "config/legal_pages.h"

namespace cv {

QUrl legalPageUrl(LegalPageKind kind) {
    QString path;
    switch (kind) {
    case LegalPageKind::terms:
        path = QStringLiteral("/terms");
        break;
    case LegalPageKind::privacy:
        path = QStringLiteral("/privacy");
        break;
    case LegalPageKind::legalNotice:
        path = QStringLiteral("/legal");
        break;
    }
    return QUrl(QStringLiteral("https://") + QStringLiteral(CORVANTIS_SITE_HOST) + path);
}

QString legalPageTitle(LegalPageKind kind) {
    switch (kind) {
    case LegalPageKind::terms:
        return QStringLiteral("TERMS OF SERVICE");
    case LegalPageKind::privacy:
        return QStringLiteral("PRIVACY POLICY");
    case LegalPageKind::legalNotice:
        return QStringLiteral("LEGAL NOTICE");
    }
    // Reached only by a value outside the enumerators, which gets a null string as its title.
    return {};
}

} // namespace cv
