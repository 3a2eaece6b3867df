#pragma once
// The three legal pages on the public web site, whose host is a build
// setting like the backend's.

#include <QString>
#include <QUrl>

namespace cv {

enum class LegalPageKind { terms, privacy, legalNotice };

// "https://<site host>/terms", "/privacy" or "/legal".
QUrl legalPageUrl(LegalPageKind kind);
// "TERMS OF SERVICE", "PRIVACY POLICY" or "LEGAL NOTICE".
QString legalPageTitle(LegalPageKind kind);

} // namespace cv
