// The theme of the window: the preference, the system's colour scheme it follows when
// the preference is "system", and the one palette and style sheet made from the
// resolved token set. Widgets take colours from tokens() only.
#pragma once

#include <QColor>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QString>

#include "appcore/theme_tokens.h"

namespace zorvik::ui {

class Theme : public QObject {
    Q_OBJECT
  public:
    // The one theme of the process; created by the application root before any window.
    explicit Theme(appcore::ThemePref pref, QObject* parent = nullptr);
    ~Theme() override;
    static Theme* instance();

    appcore::ThemePref pref() const { return pref_; }
    appcore::ResolvedTheme resolved() const { return resolved_; }
    const appcore::ThemeTokens& tokens() const { return appcore::themeTokens(resolved_); }
    QColor color(const std::string& token) const { return QColor(QString::fromStdString(token)); }
    bool systemPrefersDark() const { return systemDark_; }

    void setPref(appcore::ThemePref pref);
    // What the desktop reports; the portal watcher calls it, tests too.
    void setSystemPrefersDark(bool dark);

  Q_SIGNALS:
    // The resolved theme changed: palette and style sheet are already applied.
    void changed();

  private Q_SLOTS:
    void onPortalSettingChanged(const QString& nameSpace, const QString& key,
                                const QDBusVariant& value);

  private:
    void resolveAndApply(bool force);
    void watchSystemScheme();

    appcore::ThemePref pref_;
    appcore::ResolvedTheme resolved_ = appcore::ResolvedTheme::Light;
    bool systemDark_ = false;
    bool applied_ = false;
};

QPalette buildPalette(const appcore::ThemeTokens& tokens);
QString buildStyleSheet(const appcore::ThemeTokens& tokens);

// The font family of the interface: Inter when installed, else the system's.
QString interfaceFontFamily();

}  // namespace zorvik::ui
