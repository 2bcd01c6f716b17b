// Screenshot scenes: each area of the program keeps its own file in tests/ui/scenes/
// with one ZORVIK_SCREENSHOT_SCENES block, which zorvik-screenshots runs for every
// language and theme on a fresh home seeded with the sample books and already open on
// the personal book. A scene drives the shell as a person would and calls shot(name)
// for each picture ("budgets" → budgets-ru-light.png …).
#pragma once

#include <QString>
#include <functional>

#include "i18n/translator.h"
#include "sample_book.h"
#include "ui_test_support.h"

namespace zorvik::test {

struct SceneContext {
    DesktopHome& home;
    ui::ShellView& shell;
    i18n::Language language;
    const SampleBooks& sample;
    std::function<void(const QString& name)> shot;

    bool russian() const { return language == i18n::Language::Ru; }
    // The text of the current language: tr("Отпуск", "Holiday fund").
    QString tr(const char* ru, const char* en) const {
        return QString::fromUtf8(russian() ? ru : en);
    }
    // The shell after a book switch (it is rebuilt on the other book).
    ui::ShellView& currentShell() const { return home.shell(); }
};

using SceneFunction = void (*)(SceneContext&);

// Adds an area's scenes; returns true so that it can initialise a static.
bool registerScenes(const char* area, SceneFunction scenes);

}  // namespace zorvik::test

#define ZORVIK_SCREENSHOT_SCENES(area)                           \
    static void area##Scenes(::zorvik::test::SceneContext& ctx); \
    [[maybe_unused]] static const bool area##ScenesRegistered =  \
        ::zorvik::test::registerScenes(#area, &area##Scenes);    \
    static void area##Scenes([[maybe_unused]] ::zorvik::test::SceneContext& ctx)
