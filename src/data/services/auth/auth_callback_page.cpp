/*
 * Builds the finished HTML document for each way a sign-in can end, from one constant template and
 * one set of texts. The outcome selects a PageTexts in textsFor, and render copies the template
 * and puts those texts in place of its markers. Nothing is shared between calls, so they need no
 * order and the same outcome gives the same document. The page brings its own styles and script,
 * and its content policy lets it load nothing beyond inline code and data images. The error flag
 * and the viewer's local hour decide the colours once the script runs in the browser.
 */
#include "data/services/auth/auth_callback_page.h"

namespace cv {

namespace {

// The fields point at string literals, which live as long as the program, so a copy is cheap and
// nothing has to be freed. The texts enter the page unescaped: each must already be valid where
// its marker stands, be that an attribute, HTML content or script.
struct PageTexts {
    // Becomes the aria-label of the animated symbol, whose drawings are hidden from screen
    // readers, so this is what they announce for it. A double quote in it would end the attribute
    // early.
    const char *label;
    // SVG path data in the units of a 24 by 24 view box. The drawing animation uses a dash of 28
    // units, so a longer unbroken line would end up with a gap; the check mark measures about 19.8
    // and each bar of the cross about 17.
    const char *iconPath;
    // Shown above the headline in capitals, which the style sheet applies, so the case written
    // here does not matter on screen.
    const char *tag;
    const char *headline;
    // The one text that carries markup: its b element gets a brighter colour from the style sheet.
    // As it is read as HTML, a literal ampersand or angle bracket would have to be written as an
    // entity.
    const char *line;
    // A piece of JavaScript source and not a C++ bool: it must read true or false without quotes
    // of its own, since a quoted 'false' would count as true in the script and select the error
    // colours.
    const char *isError;
};

// Without a default label, a compiler that checks switches over enums can point out a new outcome
// that has no case here.
PageTexts textsFor(AuthCallbackOutcome outcome) {
    switch (outcome) {
    case AuthCallbackOutcome::success:
        // The path runs from (5,13) down to (9,17) and up to (19,7), a check mark. With "false"
        // the script goes by the local hour: 22 to 6 gives the night colours, 7 to 21 the day
        // colours.
        return {"Authentication complete",
                "M5 13l4 4L19 7",
                "Authentication complete",
                "You're in.",
                "Close this window and return to <b>Corvantis</b>.",
                "false"};
    case AuthCallbackOutcome::cancelled:
        // Shares the label, the cross and the error colours with a failure; only the tag, the
        // headline and the line tell the user that the sign-in was cancelled. The cross is two
        // separate bars, from (6,6) to (18,18) and from (18,6) to (6,18).
        return {"Authentication failed",
                "M6 6l12 12M18 6L6 18",
                "Sign-in cancelled",
                "Cancelled.",
                "You cancelled the sign-in. Close this window and return to <b>Corvantis</b>.",
                "true"};
    case AuthCallbackOutcome::failed:
        // Leaves the switch for the return below it, which also answers a value outside the
        // enumerators, so that every path returns a full set of texts.
        break;
    }
    return {"Authentication failed",
            "M6 6l12 12M18 6L6 18",
            "Sign-in failed",
            "Sign-in failed.",
            "Something went wrong. Close this window and try again in <b>Corvantis</b>.",
            "true"};
}

// Placeholders: @LABEL@, @ICON@, @TAG@, @HEADLINE@, @LINE@, @IS_ERROR@.
const char *const kTemplate = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark">
<title>Corvantis</title>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'">
<meta name="referrer" content="no-referrer">
<style>
*{margin:0;padding:0;box-sizing:border-box}
html,body{width:100%;height:100%;overflow:hidden}
body{color:#fff;font-family:'Syne',system-ui,-apple-system,'Segoe UI',sans-serif;-webkit-font-smoothing:antialiased;-moz-osx-font-smoothing:grayscale;background:#09090F}
#aurora{position:fixed;inset:0;width:100%;height:100%;z-index:0;pointer-events:none}
.dim-overlay{position:fixed;inset:0;z-index:1;pointer-events:none}
.noise-overlay{position:fixed;inset:0;z-index:2;pointer-events:none;opacity:0.035;background-size:200px 200px;background-image:url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='200' height='200' viewBox='0 0 200 200'%3E%3Cfilter id='n'%3E%3CfeTurbulence type='fractalNoise' baseFrequency='0.65' numOctaves='3' stitchTiles='stitch'/%3E%3C/filter%3E%3Crect width='200' height='200' filter='url(%23n)'/%3E%3C/svg%3E")}
main{position:relative;z-index:3;display:flex;flex-direction:column;align-items:center;justify-content:space-between;min-height:100svh;padding:40px;text-align:center}
.logo-header{display:flex;flex-direction:column;align-items:center;gap:10px;animation:appear 0.4s ease 0.1s both}
.logo-text{font-size:24px;font-weight:900;letter-spacing:4px;color:#fff}
.logo-divider{width:40px;height:1px;background:rgba(255,255,255,0.24)}
.content-center{display:flex;flex-direction:column;align-items:center;gap:20px}
.layout-spacer{height:20px}
.orbital-wrapper{position:relative;width:80px;height:80px;animation:appear 0.4s ease 0.25s both}
.orbital-rings{position:absolute;inset:0;width:100%;height:100%;overflow:visible}
.ring-outer-group{transform-origin:40px 40px;animation:spin-cw 10s linear infinite}
.ring-inner-group{transform-origin:40px 40px;animation:spin-ccw 7.14s linear infinite}
.orbital-check{position:absolute;left:50%;top:50%;width:22px;height:22px;transform:translate(-50%,-50%)}
.check-path{fill:none;stroke-width:2.2;stroke-linecap:round;stroke-linejoin:round;stroke-dasharray:28;stroke-dashoffset:28;animation:draw-check 0.45s ease 0.65s forwards}
.auth-tag{font-size:10px;font-weight:700;letter-spacing:0.22em;text-transform:uppercase;animation:appear 0.4s ease 0.55s both}
h1{font-size:clamp(44px,7vw,64px);font-weight:800;letter-spacing:-0.025em;line-height:1;color:#fff;animation:appear 0.4s ease 0.7s both}
.auth-sub{font-size:13.5px;line-height:1.65;color:rgba(255,255,255,0.34);max-width:280px;font-weight:400;animation:appear 0.4s ease 0.85s both}
.auth-sub b{color:rgba(255,255,255,0.58);font-weight:600}
@keyframes appear{from{opacity:0;transform:translateY(10px)}to{opacity:1;transform:none}}
@keyframes spin-cw{to{transform:rotate(360deg)}}
@keyframes spin-ccw{to{transform:rotate(-360deg)}}
@keyframes draw-check{to{stroke-dashoffset:0}}
@media (prefers-reduced-motion: reduce){
.logo-header,.orbital-wrapper,.auth-tag,h1,.auth-sub,.ring-outer-group,.ring-inner-group,.check-path{animation:none;opacity:1;transform:none}
.orbital-check{transform:translate(-50%,-50%)}
.check-path{stroke-dashoffset:0}
}
</style>
</head>
<body>
<canvas id="aurora" aria-hidden="true"></canvas>
<div class="dim-overlay" id="dimOverlay" aria-hidden="true"></div>
<div class="noise-overlay" aria-hidden="true"></div>
<main>
<header class="logo-header">
<span class="logo-text">CORVANTIS</span>
<span class="logo-divider"></span>
</header>
<section class="content-center">
<div class="orbital-wrapper" role="img" aria-label="@LABEL@">
<svg class="orbital-rings" viewBox="0 0 80 80" xmlns="http://www.w3.org/2000/svg" aria-hidden="true" overflow="visible">
<defs><filter id="dotBlur" x="-200%" y="-200%" width="500%" height="500%"><feGaussianBlur stdDeviation="3"/></filter></defs>
<g class="ring-outer-group">
<circle id="outerRing" cx="40" cy="40" r="36" fill="none" stroke-width="1.2" stroke-linecap="round" stroke-dasharray="45.24 30.16" opacity="0.38"/>
<circle id="dotGlow" cx="76" cy="40" r="4" filter="url(#dotBlur)" opacity="0.35"/>
<circle id="dotCore" cx="76" cy="40" r="1.5" opacity="0.95"/>
</g>
<g class="ring-inner-group">
<circle id="innerRing" cx="40" cy="40" r="24" fill="none" stroke-width="0.8" stroke-linecap="round" stroke-dasharray="18.85 18.85" opacity="0.22"/>
</g>
</svg>
<svg class="orbital-check" viewBox="0 0 24 24" aria-hidden="true">
<path class="check-path" id="checkPath" d="@ICON@"/>
</svg>
</div>
<span class="auth-tag" id="authTag">@TAG@</span>
<h1>@HEADLINE@</h1>
<p class="auth-sub">@LINE@</p>
</section>
<div class="layout-spacer"></div>
</main>
<script>
(function(){
var isError = @IS_ERROR@;
var night = {baseBg:'#09090F',aurora:[[99,102,241],[139,92,246],[79,70,229]],accent:'#8B5CF6',accentRGB:[139,92,246],gradEnd:'#6366F1',accentDim:'rgba(139,92,246,0.7)',dimTop:0.28,dimMid:0.48,dimBottom:0.68};
var day = {baseBg:'#060E0A',aurora:[[0,230,118],[29,233,182],[0,191,165]],accent:'#00E676',accentRGB:[0,230,118],gradEnd:'#00897B',accentDim:'rgba(0,230,118,0.7)',dimTop:0.18,dimMid:0.36,dimBottom:0.58};
var error = {baseBg:'#0F0709',aurora:[[244,63,94],[225,29,72],[136,19,55]],accent:'#FF5470',accentRGB:[255,84,112],gradEnd:'#B23A52',accentDim:'rgba(255,84,112,0.7)',dimTop:0.30,dimMid:0.50,dimBottom:0.70};
var hour = new Date().getHours();
var isNight = hour < 7 || hour >= 22;
var p = isError ? error : (isNight ? night : day);
document.body.style.background = p.baseBg;
document.getElementById('dimOverlay').style.background = 'linear-gradient(to bottom, rgba(0,0,0,' + p.dimTop + ') 0%, rgba(0,0,0,' + p.dimMid + ') 50%, rgba(0,0,0,' + p.dimBottom + ') 100%)';
document.getElementById('outerRing').setAttribute('stroke', p.accent);
document.getElementById('dotGlow').setAttribute('fill', p.accent);
document.getElementById('dotCore').setAttribute('fill', p.accent);
document.getElementById('checkPath').setAttribute('stroke', p.accent);
document.getElementById('innerRing').setAttribute('stroke', p.gradEnd);
document.getElementById('authTag').style.color = p.accentDim;
var canvas = document.getElementById('aurora');
var ctx = canvas.getContext('2d');
function resize(){ canvas.width = window.innerWidth; canvas.height = window.innerHeight; }
resize();
window.addEventListener('resize', resize);
var bands = [
  {yFactor:0.28, amplitude:75, frequency:1.0, phaseOffset:0.0, alpha:0.42, colorIdx:0},
  {yFactor:0.44, amplitude:95, frequency:0.65, phaseOffset:1.3, alpha:0.26, colorIdx:1},
  {yFactor:0.18, amplitude:50, frequency:1.4, phaseOffset:2.6, alpha:0.20, colorIdx:2}
];
var CYCLE_MS = 12000;
var start = null;
function drawBand(b, t, w, h){
  var phase = t * Math.PI * 2 + b.phaseOffset;
  var c = p.aurora[b.colorIdx];
  ctx.beginPath();
  ctx.moveTo(0, 0);
  for (var x = 0; x <= w; x += 6) {
    ctx.lineTo(x, h * b.yFactor + Math.sin(phase + (x / w) * b.frequency * Math.PI * 2) * b.amplitude);
  }
  ctx.lineTo(w, 0);
  ctx.closePath();
  var g = ctx.createLinearGradient(0, 0, 0, h * (b.yFactor + 0.15));
  g.addColorStop(0, 'rgba(' + c[0] + ',' + c[1] + ',' + c[2] + ',' + b.alpha + ')');
  g.addColorStop(1, 'rgba(' + c[0] + ',' + c[1] + ',' + c[2] + ',0)');
  ctx.fillStyle = g;
  ctx.fill();
}
function frame(now){
  if (start === null) start = now;
  var t = ((now - start) % CYCLE_MS) / CYCLE_MS;
  var w = canvas.width, h = canvas.height;
  ctx.clearRect(0, 0, w, h);
  for (var i = 0; i < bands.length; i++) drawBand(bands[i], t, w, h);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
})();
</script>
</body>
</html>
)HTML";

} // namespace

QString AuthCallbackPage::render(AuthCallbackOutcome outcome) {
    const PageTexts texts = textsFor(outcome);
    // A fresh copy for each call: the replacements change this string and leave the constant
    // template with its markers for the next one.
    QString page = QString::fromUtf8(kTemplate);
    // A marker matches only with both of its @ signs, so CSS rules such as @media stay untouched
    // and @LINE@ is not found inside @HEADLINE@. The order of the replacements is free as long as
    // no text contains a marker itself.
    page.replace(QStringLiteral("@LABEL@"), QString::fromUtf8(texts.label));
    page.replace(QStringLiteral("@ICON@"), QString::fromUtf8(texts.iconPath));
    page.replace(QStringLiteral("@TAG@"), QString::fromUtf8(texts.tag));
    page.replace(QStringLiteral("@HEADLINE@"), QString::fromUtf8(texts.headline));
    page.replace(QStringLiteral("@LINE@"), QString::fromUtf8(texts.line));
    // Needed for the script to parse at all: with the marker left in, none of it would run, and
    // the rings and the symbol would stay without their colours.
    page.replace(QStringLiteral("@IS_ERROR@"), QString::fromUtf8(texts.isError));
    return page;
}

} // namespace cv
