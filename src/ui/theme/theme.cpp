/*
 * Applies the look of the whole application. Theme keeps the user's preference and whether the
 * system prefers dark, and resolves the two through appcore::resolveTheme. When the resolved theme
 * changes it installs the Fusion style, the interface font, a palette and a style sheet on the
 * QApplication, then emits changed. The system flag starts as a guess from the style's standard
 * palette. It is replaced by the desktop portal's color-scheme when the session bus answers, and
 * then follows the portal's SettingChanged signal. Style-sheet images are rendered to PNG files in
 * a temporary folder that lasts as long as the process.
 */
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include "ui/theme/icons.h"

namespace zorvik::ui {
namespace {

// Set by each constructor and cleared only by the destructor of the Theme it still points to, so a
// second Theme replaces the first.
Theme* gTheme = nullptr;

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// Turns a token's hex string into a colour; a string that does not parse gives an invalid QColor.
QColor c(const std::string& hex) {
    return QColor(QString::fromStdString(hex));
}

// The portal's value may come wrapped in one or two variants.
std::optional<uint> unwrapScheme(QVariant value) {
    // At most three variant layers are removed, and the loop stops once the value no longer
    // converts to QDBusVariant.
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>(); ++i) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    // A value that is not a number gives nullopt, and callers then keep their current systemDark_.
    uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

// Style sheets take images only as files: the combo box chevron and the check mark of
// each ink are drawn once into a private folder that lives as long as the process.
QString iconFile(const char* name, const std::string& ink) {
    // Static, so it is created on the first call and removed with its files when the process ends.
    // If it cannot be created, every path is empty.
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        return {};
    }
    // For example, name "check" with ink "#1a2b3c" gives "check-1a2b3c.png", so each ink gets its
    // own file.
    const QString path =
        dir.filePath(QStringLiteral("%1-%2.png")
                         .arg(QLatin1String(name), QString::fromStdString(ink).remove('#')));
    // A file that already exists is reused, so later theme switches draw each name and ink pair
    // only once.
    if (!QFile::exists(path)) {
        iconPixmap(QLatin1String(name), c(ink), 16).save(path);
    }
    return path;
}

// The toolkit's own idea when no portal answers: a dark window colour.
bool paletteLooksDark() {
    // Lightness runs from 0 to 255; a window colour below 128 counts as dark.
    const QPalette standard = QApplication::style()->standardPalette();
    return standard.color(QPalette::Window).lightness() < 128;
}

}  // namespace

Theme::Theme(appcore::ThemePref pref, QObject* parent) : QObject(parent), pref_(pref) {
    gTheme = this;
    // Order matters: the palette guess comes first, the portal reply may overwrite it, and only
    // then is the theme resolved and applied for the first time.
    systemDark_ = paletteLooksDark();
    watchSystemScheme();
    resolveAndApply(true);
}

Theme::~Theme() {
    if (gTheme == this) {
        gTheme = nullptr;
    }
}

// Null before any Theme is constructed and after the current one is destroyed.
Theme* Theme::instance() {
    return gTheme;
}

void Theme::setPref(appcore::ThemePref pref) {
    pref_ = pref;
    // resolveAndApply returns early when the resolved theme does not change, so a preference
    // change that resolves to the same theme installs nothing and emits no changed.
    resolveAndApply(false);
}

void Theme::setSystemPrefersDark(bool dark) {
    systemDark_ = dark;
    resolveAndApply(false);
}

void Theme::watchSystemScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the palette guess stays, and no change signal is watched.
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, "ReadOne");
    call << QString(kAppearance) << QString(kColorScheme);
    // A blocking call limited to 500 ms, made from the constructor, so start-up can wait up to
    // about a second when both calls time out.
    QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Older portals only have Read, which wraps the value once more.
        call =
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, "Read");
        call << QString(kAppearance) << QString(kColorScheme);
        reply = bus.call(call, QDBus::Block, 500);
    }
    // An error reply, a timeout or a reply with no arguments leaves systemDark_ as it was.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (auto scheme = unwrapScheme(reply.arguments().first())) {
            // Both 0 and 2 give false here, so a portal that reports no preference overrides a
            // dark palette guess.
            systemDark_ = *scheme == 1;  // 1 = prefer dark, 2 = prefer light, 0 = none
        }
    }
    // The string-based connection is matched by name at run time, so this signature must stay
    // identical to the slot's declaration.
    bus.connect(kPortalService, kPortalPath, kPortalInterface, "SettingChanged", this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
}

void Theme::onPortalSettingChanged(const QString& nameSpace, const QString& key,
                                   const QDBusVariant& value) {
    // The portal sends every setting change; all except appearance/color-scheme are ignored.
    if (nameSpace != kAppearance || key != kColorScheme) {
        return;
    }
    if (auto scheme = unwrapScheme(value.variant())) {
        setSystemPrefersDark(*scheme == 1);
    }
}

void Theme::resolveAndApply(bool force) {
    const auto next = appcore::resolveTheme(pref_, systemDark_);
    // Skipping unchanged themes matters because setStyleSheet re-polishes every widget.
    if (!force && applied_ && next == resolved_) {
        return;
    }
    resolved_ = next;
    applied_ = true;
    // Outside a QApplication, for example under a QCoreApplication, only resolved_ changes and
    // changed is still emitted.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // A new style object is made on each apply. setStyle takes ownership when it is installed;
        // when Fusion is already active, the spare is deleted.
        if (QStyle* fusion = QStyleFactory::create("Fusion")) {
            if (app->style()->objectName().compare("fusion", Qt::CaseInsensitive) != 0) {
                app->setStyle(fusion);
            } else {
                delete fusion;
            }
        }
        QFont font(interfaceFontFamily());
        font.setPixelSize(14);
        app->setFont(font);
        // tokens() reads resolved_, which was updated above, so the palette and style sheet use
        // the new token set.
        app->setPalette(buildPalette(tokens()));
        app->setStyleSheet(buildStyleSheet(tokens()));
    }
    // Emitted after the palette and style sheet are set, so listeners that read tokens() see the
    // new values.
    Q_EMIT changed();
}

QString interfaceFontFamily() {
    // Worked out once per process. The fallback is the application font at the time of the first
    // call, which comes in the first resolveAndApply, before setFont has run.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* wanted : {"Inter", "Inter Variable"}) {
            if (families.contains(QString::fromLatin1(wanted))) {
                return QString::fromLatin1(wanted);
            }
        }
        return QApplication::font().family();
    }();
    return family;
}

// Roles not set here keep the QPalette defaults. Tooltips are inverted, with an ink background and
// paper text.
QPalette buildPalette(const appcore::ThemeTokens& t) {
    QPalette p;
    p.setColor(QPalette::Window, c(t.paper));
    p.setColor(QPalette::WindowText, c(t.ink));
    p.setColor(QPalette::Base, c(t.surface));
    p.setColor(QPalette::AlternateBase, c(t.surfaceSunken));
    p.setColor(QPalette::Text, c(t.ink));
    p.setColor(QPalette::PlaceholderText, c(t.inkFaint));
    p.setColor(QPalette::Button, c(t.surface));
    p.setColor(QPalette::ButtonText, c(t.ink));
    p.setColor(QPalette::Highlight, c(t.accent));
    p.setColor(QPalette::HighlightedText, c(t.accentInk));
    p.setColor(QPalette::ToolTipBase, c(t.ink));
    p.setColor(QPalette::ToolTipText, c(t.paper));
    p.setColor(QPalette::Link, c(t.accent));
    p.setColor(QPalette::Mid, c(t.line));
    p.setColor(QPalette::Midlight, c(t.line));
    p.setColor(QPalette::Dark, c(t.lineStrong));
    p.setColor(QPalette::Light, c(t.surface));
    p.setColor(QPalette::Shadow, c(t.lineStrong));
    // Only these three text roles get a disabled colour; other disabled roles keep their defaults.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, c(t.inkFaint));
    }
    return p;
}

QString buildStyleSheet(const appcore::ThemeTokens& t) {
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // Every %name in the text below is a placeholder, replaced by a file path or a colour before
    // the sheet is returned.
    QString css = R"CSS(
QWidget { color: %ink; }
QMainWindow, QWidget#appRoot, QWidget#shellView, QWidget#screenArea, QScrollArea#screenScroll,
QWidget#screenScrollBody { background: %paper; }
QWidget#sidebar { background: %sidebar; border-right: 1px solid %line; }
QFrame#card, QFrame#bookCard, QFrame#drawerPanel, QFrame#palettePanel, QFrame#onboardingPanel,
QFrame#criticalPanel {
  background: %surface; border: 1px solid %line; border-radius: 10px; }
QFrame#bookCard:hover { border-color: %lineStrong; }
QFrame#brandPanel { background: %accentSoft; border: none; border-radius: 14px; }
QLabel { background: transparent; }
QLabel[role="eyebrow"] { color: %inkMuted; font-size: 11px; font-weight: 600;
 }
QLabel[role="title"] { font-size: 24px; font-weight: 600; }
QLabel[role="subtitle"] { color: %inkMuted; font-size: 14px; }
QLabel[role="section"] { font-size: 15px; font-weight: 600; }
QLabel[role="muted"] { color: %inkMuted; }
QLabel[role="error"] { color: %errorInk; }
QLabel[role="faint"] { color: %inkFaint; font-size: 12px; }
QLabel[role="bookName"] { font-size: 15px; font-weight: 600; }
QLabel[role="brand"] { font-size: 18px; font-weight: 700; color: %accent; }
QLabel[role="caption"] { font-size: 22px; font-weight: 600; }
QLabel[role="detail"] { color: %inkFaint; font-family: monospace; font-size: 12px; }
QLabel[role="error"] { color: %errorInk; font-size: 12px; }
QLabel[role="warning"] { color: %warningInk; font-size: 12px; }
QPushButton { background: %surface; border: 1px solid %lineStrong; border-radius: 6px;
  padding: 7px 14px; min-height: 18px; }
QPushButton:hover { background: %surfaceSunken; }
QPushButton:focus { border-color: %accent; }
QPushButton:disabled { color: %inkFaint; }
QPushButton[role="danger"] { color: %errorInk; }
QPushButton[role="danger"]:disabled { color: %inkFaint; }
QPushButton[role="destructive"] { background: %errorInk; color: %surface; border-color: %errorInk;
  font-weight: 600; }
QPushButton[role="destructive"]:hover { border-color: %ink; }
QPushButton[role="destructive"]:disabled { background: %surfaceSunken; color: %inkFaint;
  border-color: %line; }
QPushButton[role="primary"] { background: %accent; color: %accentInk; border-color: %accent;
  font-weight: 600; }
QPushButton[role="primary"]:hover { background: %accent; border-color: %ink; }
QPushButton[role="primary"]:disabled { background: %surfaceSunken; color: %inkFaint;
  border-color: %line; }
QPushButton[role="ghost"] { background: transparent; border: none; color: %inkMuted; padding: 4px; }
QPushButton[role="ghost"]:hover { color: %ink; background: %surfaceSunken; }
QPushButton[role="nav"] { background: transparent; border: none; border-radius: 6px;
  text-align: left; padding: 7px 10px; color: %inkMuted; font-weight: 500; }
QPushButton[role="nav"]:hover { background: %surfaceSunken; color: %ink; }
QPushButton[role="nav"]:checked { background: %accentSoft; color: %ink; font-weight: 600; }
QPushButton[role="nav"]:focus { border: 1px solid %accent; }
QPushButton[role="pick"] { background: %surface; border: 1px solid %line; border-radius: 10px;
  text-align: left; padding: 14px 16px; }
QPushButton[role="pick"]:hover { border-color: %lineStrong; }
QPushButton[role="pick"]:checked { border: 2px solid %accent; background: %accentSoft; }
QLabel#pickTitle { font-weight: 600; }
QLabel#pickDetail { color: %inkMuted; }
QPushButton[role="segment"] { border-radius: 6px; padding: 6px 12px; }
QPushButton[role="segment"]:checked { background: %accentSoft; border-color: %accent;
  font-weight: 600; }
QLineEdit, QComboBox, QPlainTextEdit, QTextEdit {
  background: %surface; border: 1px solid %lineStrong; border-radius: 6px; padding: 6px 10px;
  selection-background-color: %accent; selection-color: %accentInk; }
QLineEdit:focus, QComboBox:focus { border: 1px solid %accent; }
QLineEdit[invalid="true"] { border: 1px solid %errorInk; }
QLineEdit#paletteSearch { border: none; border-bottom: 1px solid %line; border-radius: 0;
  font-size: 16px; padding: 12px 16px; }
QComboBox { padding-right: 30px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;
  width: 28px; border: none; background: transparent; }
QComboBox::down-arrow { image: url(%chevron); width: 16px; height: 16px; }
QComboBox::down-arrow:disabled { image: url(%chevronFaint); }
QCheckBox { spacing: 8px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %lineStrong; border-radius: 4px;
  background: %surface; }
QCheckBox::indicator:focus { border-color: %accent; }
QCheckBox::indicator:checked { background: %accent; border-color: %accent; image: url(%checkMark); }
QComboBox QAbstractItemView { background: %surface; border: 1px solid %line;
  selection-background-color: %accentSoft; selection-color: %ink; }
QListView, QTreeView { background: transparent; border: none; outline: none; }
QHeaderView { background: transparent; border: none; }
QHeaderView::section { background: %surface; color: %inkMuted; border: none;
  border-bottom: 1px solid %line; padding: 6px 12px; font-weight: 600; }
QHeaderView::section:hover { color: %ink; }
QListView#paletteList { padding: 6px; }
QFrame#banner[kind="warning"] { background: %warningSurface; border: 1px solid %warningInk;
  border-radius: 8px; }
QFrame#banner[kind="warning"] QLabel { color: %warningInk; }
QFrame#banner[kind="error"] { background: %errorSurface; border: 1px solid %errorInk;
  border-radius: 8px; }
QFrame#banner[kind="error"] QLabel { color: %errorInk; }
QFrame#banner[kind="success"] { background: %surface; border: 1px solid %positive;
  border-radius: 8px; }
QFrame#banner[kind="success"] QLabel { color: %ink; }
QWidget#scrim { background: %scrim; }
QFrame#drawerPanel { border-radius: 0; border-top: none; border-bottom: none; border-right: none; }
QFrame#drawerHeader { border: none; border-bottom: 1px solid %line; background: transparent; }
QFrame#drawerFooter { border: none; border-top: 1px solid %line; background: transparent; }
QMenu { background: %surface; border: 1px solid %line; border-radius: 8px; padding: 4px; }
QMenu::item { padding: 6px 18px; border-radius: 4px; }
QMenu::item:selected { background: %accentSoft; color: %ink; }
QMenu::item:disabled { color: %inkFaint; }
QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent;
  padding: 8px 14px; color: %inkMuted; }
QTabBar::tab:selected { color: %ink; border-bottom-color: %accent; font-weight: 600; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %lineStrong; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QProgressBar { background: %surfaceSunken; border: none; border-radius: 3px; height: 6px; }
QProgressBar::chunk { background: %accent; border-radius: 3px; }
QToolTip { background: %ink; color: %paper; border: none; padding: 4px 8px; }
)CSS";
    // %chevronFaint must be replaced before %chevron; otherwise %chevron would match its start and
    // leave "Faint" after the path.
    css.replace(QLatin1String("%chevronFaint"), iconFile("chevron-down", t.inkFaint));
    css.replace(QLatin1String("%chevron"), iconFile("chevron-down", t.inkMuted));
    css.replace(QLatin1String("%checkMark"), iconFile("check", t.accentInk));
    // Pointers into t avoid copying the strings. The order also keeps "%lineStrong" ahead of
    // "%line", "%inkMuted" and "%inkFaint" ahead of "%ink", and "%accentInk" and "%accentSoft"
    // ahead of "%accent".
    const std::pair<const char*, const std::string*> names[] = {
        {"%paper", &t.paper},
        {"%surfaceSunken", &t.surfaceSunken},
        {"%surface", &t.surface},
        {"%sidebar", &t.sidebar},
        {"%lineStrong", &t.lineStrong},
        {"%line", &t.line},
        {"%inkMuted", &t.inkMuted},
        {"%inkFaint", &t.inkFaint},
        {"%ink", &t.ink},
        {"%accentInk", &t.accentInk},
        {"%accentSoft", &t.accentSoft},
        {"%accent", &t.accent},
        {"%warningSurface", &t.warningSurface},
        {"%warningInk", &t.warningInk},
        {"%errorSurface", &t.errorSurface},
        {"%errorInk", &t.errorInk},
        {"%scrim", &t.scrim},
        {"%positive", &t.positive},
    };
    // Longer names first, so "%surface" never eats the start of "%surfaceSunken".
    for (const auto& [name, value] : names) {
        QString colour = q(*value);
        // QColor reads a nine-character hex string as #AARRGGBB, so the alpha is split off by
        // hand. For example, "#11223380" becomes "rgba(17,34,51,128)". Any other length is
        // inserted as written.
        if (colour.size() == 9) {
            // "#rrggbbaa" → the style sheet's rgba().
            QColor rgba(colour.left(7));
            rgba.setAlpha(colour.mid(7, 2).toInt(nullptr, 16));
            colour = QStringLiteral("rgba(%1,%2,%3,%4)")
                         .arg(rgba.red())
                         .arg(rgba.green())
                         .arg(rgba.blue())
                         .arg(rgba.alpha());
        }
        // Replaces every occurrence of the placeholder in the sheet, not just the first.
        css.replace(QLatin1String(name), colour);
    }
    return css;
}

}  // namespace zorvik::ui
