/*
 * Builds the drawer form that creates or edits one counterparty, loads the book's counterparty
 * list asynchronously, and writes a new record or a patch back through the shell. The constructor
 * lays out every widget: the kind picker is created only in business books, and the legal section
 * is hidden outside them. It then wires the signals and starts the read, whose result arrives in
 * apply. Until then an existing record cannot be saved or deleted. apply fills the fields and then
 * calls fillParents and syncColor, which rebuild the parent list and the colour preview from
 * list_. The INN, OGRN and KPP fields are filtered and re-checked by checkLegal on each user edit,
 * and busy_ stops submit and the delete confirmation from starting a second write while one runs.
 */
#include "ui/drawers/counterparty/counterparty_drawer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "appcore/counterparty_screen.h"
#include "ledger/category_style.h"
#include "ui/kit/delete_target_panel.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/kit/key_grid.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// Trims the text and turns an empty result into nullopt, so a blank field is stored as absent
// rather than as an empty string; e.g. "  " gives nullopt and " 12 " gives "12".
std::optional<std::string> orNull(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed.toStdString();
}

// Keeps what a field allows of what was typed or pasted, leaving the caret at the end of
// what was kept.
void filterField(QLineEdit* field, std::string (*filter)(std::string_view)) {
    const QString typed = field->text();
    const QString kept = qs(filter(typed.toStdString()));
    // Writing back only when the filter dropped something avoids calling setText on every accepted
    // keystroke, because setText moves the caret to the end even when the user is typing mid-text.
    if (kept != typed) {
        field->setText(kept);
    }
}

}  // namespace

CounterpartyDrawer::CounterpartyDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent)
    : Drawer(parent), shell_(shell) {
    setObjectName("counterpartyDrawer");
    // An "id" argument puts the drawer in edit mode; without it the drawer creates a new
    // counterparty, which decides the title and whether save starts enabled.
    if (args.contains("id")) {
        id_ = args.value("id").toString().toStdString();
    }
    const auto* data = shell_.data();
    // With no screen data loaded, business_ is false and the drawer builds the personal form.
    business_ = data != nullptr && data->book.isBusiness();

    const ScrolledDrawerBody form = makeScrolledDrawerBody(this);
    QWidget* body = form.body;
    QVBoxLayout* column = form.column;
    // Adds a muted caption to the given column and returns it, so a caption that must be hidden
    // later (the parent picker's) can be kept.
    auto label = [](QVBoxLayout* into, QWidget* owner, const char* key) {
        auto* l = makeLabel(text(key), "muted", owner);
        into->addWidget(l);
        return l;
    };

    if (business_) {
        label(column, body, "counterparty.drawer.field.kind");
        kind_ = new QComboBox(body);
        kind_->setObjectName("counterpartyKind");
        kind_->setAccessibleName(text("counterparty.drawer.field.kind"));
        for (const auto& kind : ledger::counterpartyKinds()) {
            kind_->addItem(text("counterparty.kind." + std::string(kind.kind)),
                           qs(std::string(kind.kind)));
        }
        // With no requested kind the default kind is looked up; an unknown kind makes findData
        // return -1, which the max below clamps to the first entry.
        const QString requested = args.value("kind").toString();
        const int index = kind_->findData(
            requested.isEmpty() ? qs(std::string(ledger::kDefaultCounterpartyKind)) : requested);
        kind_->setCurrentIndex(std::max(index, 0));
        column->addWidget(kind_);
        column->addSpacing(8);
    }

    label(column, body, "counterparty.drawer.field.name");
    name_ = new QLineEdit(body);
    name_->setObjectName("counterpartyName");
    name_->setAccessibleName(text("counterparty.drawer.field.name"));
    name_->setPlaceholderText(text(business_ ? "counterparty.drawer.placeholder.name.business"
                                             : "counterparty.drawer.placeholder.name"));
    name_->setMaxLength(200);
    column->addWidget(name_);
    // Starts empty and hidden; submit shows it for an empty name and apply shows it when the id is
    // not in the list, and the next edit of the name hides it again.
    error_ = makeLabel({}, "error", body);
    error_->setObjectName("counterpartyError");
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    column->addSpacing(8);

    // The legal section: business books only.
    legal_ = new QWidget(body);
    // All legal fields sit in one container, so the single setVisible call after the section is
    // built shows or hides it by book type.
    auto* legal = new QVBoxLayout(legal_);
    legal->setContentsMargins(0, 0, 0, 0);
    legal->setSpacing(6);
    // Builds a caption, a line edit and a faint hint beneath it, returning the new widgets through
    // the reference parameters; checkLegal later rewrites these hints and their role.
    auto hinted = [&](QWidget* owner, QVBoxLayout* into, const char* fieldKey,
                      const char* objectName, QLineEdit*& field, QLabel*& hint,
                      const char* hintKey) {
        label(into, owner, fieldKey);
        field = new QLineEdit(owner);
        field->setObjectName(objectName);
        field->setAccessibleName(text(fieldKey));
        into->addWidget(field);
        hint = makeLabel(text(hintKey), "faint", owner);
        hint->setWordWrap(true);
        into->addWidget(hint);
        into->addSpacing(8);
    };
    // The INN is built by hand rather than with hinted because it shares a row with the lookup
    // button.
    label(legal, legal_, "counterparty.drawer.field.inn");
    auto* innRow = new QHBoxLayout;
    inn_ = new QLineEdit(legal_);
    inn_->setObjectName("counterpartyInn");
    inn_->setAccessibleName(text("counterparty.drawer.field.inn"));
    inn_->setPlaceholderText(QStringLiteral("7707083893"));
    innRow->addWidget(inn_, 1);
    lookup_ = new QPushButton(legal_);
    lookup_->setObjectName("counterpartyLookup");
    lookup_->setAccessibleName(QStringLiteral("ЕГРЮЛ"));
    // Offered only while a cloud session exists; this program has none yet.
    lookup_->hide();
    innRow->addWidget(lookup_);
    legal->addLayout(innRow);
    innHint_ = makeLabel(text("counterparty.drawer.inn.hint.default"), "faint", legal_);
    innHint_->setObjectName("counterpartyInnHint");
    innHint_->setWordWrap(true);
    legal->addWidget(innHint_);
    legal->addSpacing(8);
    hinted(legal_, legal, "counterparty.drawer.field.ogrn", "counterpartyOgrn", ogrn_, ogrnHint_,
           "counterparty.drawer.ogrn.hint.default");
    ogrn_->setPlaceholderText(QStringLiteral("1027700132195"));
    // The KPP has its own box because checkLegal shows it only when kppFieldShown accepts the
    // current INN; it starts hidden and appears only after checkLegal has run.
    kppBox_ = new QWidget(legal_);
    auto* kppColumn = new QVBoxLayout(kppBox_);
    kppColumn->setContentsMargins(0, 0, 0, 0);
    kppColumn->setSpacing(6);
    hinted(kppBox_, kppColumn, "counterparty.drawer.field.kpp", "counterpartyKpp", kpp_, kppHint_,
           "counterparty.drawer.kpp.hint.default");
    kpp_->setPlaceholderText(QStringLiteral("773601001"));
    legal->addWidget(kppBox_);
    kppBox_->hide();
    label(legal, legal_, "counterparty.drawer.field.address");
    address_ = new QLineEdit(legal_);
    address_->setObjectName("counterpartyAddress");
    address_->setAccessibleName(text("counterparty.drawer.field.address"));
    legal->addWidget(address_);
    legal->addSpacing(8);
    label(legal, legal_, "counterparty.drawer.field.notes");
    notes_ = new QLineEdit(legal_);
    notes_->setObjectName("counterpartyNotes");
    notes_->setAccessibleName(text("counterparty.drawer.field.notes"));
    legal->addWidget(notes_);
    legal->addSpacing(8);
    column->addWidget(legal_);
    legal_->setVisible(business_);

    // The parent caption and combo stay hidden until fillParents finds at least one possible
    // parent.
    parentLabel_ = label(column, body, "counterparty.drawer.field.parent");
    parent_ = new QComboBox(body);
    parent_->setObjectName("counterpartyParent");
    parent_->setAccessibleName(text("counterparty.drawer.field.parent"));
    column->addWidget(parent_);
    parentLabel_->hide();
    parent_->hide();
    column->addSpacing(8);

    style_ =
        addIconColorFields(body, column, "counterparty", text("counterparty.drawer.field.icon"),
                           text("counterparty.drawer.field.color"), counterpartyIconKeys(), 3);
    column->addSpacing(8);
    favorite_ = new QCheckBox(text("counterparty.drawer.field.favorite"), body);
    favorite_->setObjectName("counterpartyFavorite");
    favorite_->setAccessibleName(favorite_->text());
    column->addWidget(favorite_);
    auto* favoriteHint = makeLabel(text("counterparty.drawer.field.favorite.hint"), "faint", body);
    favoriteHint->setWordWrap(true);
    column->addWidget(favoriteHint);

    // The reassignment combo and confirm button are kept as members so the confirm handler and the
    // tab chain can reach them; the panel gets its targets only when startDelete opens it.
    deletePanel_ =
        new DeleteTargetPanel("counterparty", text("counterparty.drawer.delete.reassignLabel"),
                              text("counterparty.drawer.action.confirmDelete"), form.scroll, body);
    reassign_ = deletePanel_->targets();
    confirmDelete_ = deletePanel_->confirm();
    column->addWidget(deletePanel_);
    column->addStretch(1);

    footer_ = makeRecordFooter(this, "counterparty", "counterparty.drawer.action.", "danger",
                               id_.has_value());
    // Remove stays disabled, and in edit mode save too, until apply finds the stored record, so no
    // patch can be built from still-empty fields.
    footer_.remove->setEnabled(false);
    footer_.save->setEnabled(!id_);
    form.outer->addLayout(footer_.row);

    // These are the defaults for a new counterparty, and apply overwrites them for an existing
    // one. ownColor_ is the colour the record will store, kept apart from what the grid shows
    // while a parent's colour is inherited.
    style_.icon->setCurrentKey(qs(std::string(ledger::kDefaultCounterpartyIcon)));
    ownColor_ = qs(std::string(ledger::kDefaultCounterpartyColor));
    syncColor();

    connect(name_, &QLineEdit::textEdited, this, [this] { error_->hide(); });
    // textEdited fires only for user edits, not for setText, so filterField's own write-back and
    // apply's filling do not re-enter these handlers; apply calls checkLegal itself instead.
    connect(inn_, &QLineEdit::textEdited, this, [this] {
        filterField(inn_, &ledger::filterInnInput);
        checkLegal();
    });
    connect(ogrn_, &QLineEdit::textEdited, this, [this] {
        filterField(ogrn_, &ledger::filterOgrnInput);
        checkLegal();
    });
    connect(kpp_, &QLineEdit::textEdited, this, [this] {
        filterField(kpp_, &ledger::filterKppInput);
        checkLegal();
    });
    // fillParents blocks this signal while it refills, so only a user choice re-runs syncColor
    // here.
    connect(parent_, &QComboBox::currentIndexChanged, this, [this] { syncColor(); });
    // A picked colour becomes the stored own colour and tints the icon preview, even while the
    // grid is showing an inherited colour.
    connect(style_.color, &KeyGrid::picked, this, [this](const QString& key) {
        ownColor_ = key;
        style_.icon->setColorId(key);
    });
    connect(footer_.cancel, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(footer_.save, &QPushButton::clicked, this, &CounterpartyDrawer::submit);
    connect(footer_.remove, &QPushButton::clicked, this, &CounterpartyDrawer::startDelete);
    connect(confirmDelete_, &QPushButton::clicked, this, [this] {
        if (!stored_ || busy_) {
            return;
        }
        // An empty data value in the reassignment combo leaves targetId unset. Otherwise the
        // chosen id goes to the write and its displayed name goes to the banner.
        const QString target = reassign_->currentData().toString();
        std::optional<std::string> targetId;
        std::optional<std::string> targetName;
        if (!target.isEmpty()) {
            targetId = target.toStdString();
            targetName = reassign_->currentText().trimmed().toStdString();
        }
        busy_ = true;
        confirmDelete_->setEnabled(false);
        // id and name are copied into locals before the asynchronous write, since the drawer may
        // be destroyed before the callback runs. In that case the QPointer turns null and the
        // callback skips the widgets. The outcome is shared through a shared_ptr because the write
        // lambda fills it and the completion lambda reads it.
        const std::string id = stored_->id;
        const std::string name = stored_->name;
        ShellApi& shell = shell_;
        QPointer<CounterpartyDrawer> self(this);
        auto moved = std::make_shared<ledger::CounterpartyDeleteOutcome>();
        shell.write(
            [id, targetId, moved](db::Store& store) {
                *moved = ledger::softDeleteCounterparty(store.db(), store.ctx(), id, {targetId});
            },
            i18n::t("counterparty.action.delete"),
            [self, &shell, moved, name, targetName](std::exception_ptr error) {
                // The confirm button is re-enabled whether or not the write failed, so a failed
                // delete can be tried again.
                if (self) {
                    self->busy_ = false;
                    self->confirmDelete_->setEnabled(true);
                }
                // On failure the drawer stays open and no banner is shown.
                if (error) {
                    return;
                }
                shell.closeDrawer();
                // A moved count of zero is passed as nullopt rather than 0; e.g. 5 moved
                // operations pass 5, none pass nullopt.
                shell.showBanner(qs(appcore::counterpartyDeletedBanner(
                    name, targetName,
                    moved->movedOperations > 0 ? std::optional<std::int64_t>(moved->movedOperations)
                                               : std::nullopt)));
            });
    });

    // The order follows the layout from top to bottom and then the footer; kind_ is null in
    // personal books.
    setTabChain({kind_, name_, inn_, ogrn_, kpp_, address_, notes_, parent_, style_.icon,
                 style_.color, favorite_, reassign_, confirmDelete_, footer_.remove, footer_.cancel,
                 footer_.save});

    // Without screen data the book id is empty; it is copied into the read lambda so the read does
    // not depend on data after this call.
    const std::string bookId = data ? data->book.id : std::string();
    shell_.read(
        this, [bookId](db::Store& store) { return ledger::listCounterparties(store.db(), bookId); },
        [this](std::vector<ledger::Counterparty> list) { apply(std::move(list)); },
        i18n::t("counterparty.action.save"));
}

// Stores the list, and all later lookups use list_: parents, inherited colours and delete targets.
// In edit mode it then picks out the record whose id matches id_.
void CounterpartyDrawer::apply(std::vector<ledger::Counterparty> list) {
    list_ = std::move(list);
    if (id_) {
        for (const auto& c : list_) {
            if (c.id == *id_) {
                stored_ = c;
            }
        }
        // When the id is missing, the fields stay empty and save and remove stay disabled; submit
        // also returns early because stored_ is unset. loaded is still emitted so waiters are
        // released.
        if (!stored_) {
            error_->setText(text("error.name.CounterpartyNotFoundError"));
            error_->show();
            loaded_ = true;
            Q_EMIT loaded();
            return;
        }
        const auto& c = *stored_;
        // The stored kind is passed through counterpartyKindInfo before the lookup, and a kind
        // that is not in the combo falls back to the first entry.
        if (kind_ != nullptr) {
            kind_->setCurrentIndex(std::max(
                0, kind_->findData(qs(std::string(ledger::counterpartyKindInfo(c.kind).kind)))));
        }
        name_->setText(qs(c.name));
        inn_->setText(qs(c.inn.value_or("")));
        ogrn_->setText(qs(c.ogrn.value_or("")));
        kpp_->setText(qs(c.kpp.value_or("")));
        address_->setText(qs(c.address.value_or("")));
        notes_->setText(qs(c.note.value_or("")));
        favorite_->setChecked(c.isFavorite);
        // The icon comes from the resolved style, which is given list_. The colour keeps only the
        // record's own palette id, and a missing or non-palette colour falls back to the default.
        const auto style = ledger::resolveCounterpartyStyle(c, list_);
        style_.icon->setCurrentKey(qs(style.icon));
        ownColor_ = c.color && ledger::isPaletteColorId(*c.color)
                        ? qs(*c.color)
                        : qs(std::string(ledger::kDefaultCounterpartyColor));
        footer_.remove->setEnabled(true);
        footer_.save->setEnabled(true);
        // setText does not emit textEdited, so the hints for the loaded INN, OGRN and KPP, and the
        // KPP box, are refreshed here explicitly.
        checkLegal();
    }
    // fillParents runs after stored_ is set so it can select the stored parent, and syncColor runs
    // after it so the preview follows that selection.
    fillParents();
    syncColor();
    loaded_ = true;
    Q_EMIT loaded();
}

void CounterpartyDrawer::fillParents() {
    // The blocker keeps clear and addItem from firing currentIndexChanged, and with it syncColor,
    // part-way through the rebuild.
    const QSignalBlocker block(parent_);
    parent_->clear();
    parent_->addItem(text("counterparty.drawer.parent.none"), QString());
    // parentChoices is given id_ as well as the list, and the leading "none" entry carries an
    // empty id.
    const auto choices = ledger::parentChoices(list_, id_);
    for (const auto& c : choices) {
        // Counts the ancestors by following parentId through list_; e.g. a grandchild gets depth 2
        // and eight leading spaces. The walk stops at an id that is not in list_, and the depth
        // check caps it at 33 steps, so a cycle in the parent links cannot loop forever.
        int depth = 0;
        for (auto p = c.parentId; p;) {
            const auto it = std::find_if(list_.begin(), list_.end(),
                                         [&](const ledger::Counterparty& x) { return x.id == *p; });
            if (it == list_.end() || depth > 32) {
                break;
            }
            ++depth;
            p = it->parentId;
        }
        parent_->addItem(QString(depth * 4, QChar(' ')) + qs(c.name), qs(c.id));
    }
    if (stored_ && stored_->parentId) {
        // If the stored parent is not among the choices, findData returns -1 and the selection
        // falls back to "none".
        parent_->setCurrentIndex(std::max(0, parent_->findData(qs(*stored_->parentId))));
    }
    const bool any = !choices.empty();
    parentLabel_->setVisible(any);
    parent_->setVisible(any);
}

// With a parent chosen, the grid shows the parent's resolved colour and a hint naming the parent;
// otherwise it shows ownColor_. ownColor_ is never changed here, so clearing the parent brings
// back the colour chosen earlier.
void CounterpartyDrawer::syncColor() {
    const ledger::Counterparty* parent = findById(list_, parent_->currentData().toString());
    if (parent != nullptr) {
        style_.showInherited(
            qs(ledger::resolveCounterpartyStyle(*parent, list_).color),
            text("counterparty.drawer.color.inherit.hint", {{"name", parent->name}}));
    } else {
        style_.showOwn(ownColor_);
    }
}

void CounterpartyDrawer::checkLegal() {
    // Swaps the hint text and its role, then unpolishes and re-polishes the label so the
    // stylesheet's role selectors apply again, since changing a dynamic property alone does not
    // restyle a widget. The hint text also becomes the field's accessible description.
    auto mark = [](QLabel* hint, QLineEdit* field, bool invalid, const char* invalidKey,
                   const char* defaultKey) {
        hint->setText(text(invalid ? invalidKey : defaultKey));
        hint->setProperty("role", invalid ? "error" : "faint");
        hint->style()->unpolish(hint);
        hint->style()->polish(hint);
        field->setProperty("invalid", invalid);
        field->setAccessibleDescription(hint->text());
    };
    const std::string inn = inn_->text().toStdString();
    mark(innHint_, inn_, ledger::innFieldError(inn).has_value(),
         "counterparty.drawer.inn.hint.invalid", "counterparty.drawer.inn.hint.default");
    mark(ogrnHint_, ogrn_, ledger::ogrnFieldError(ogrn_->text().toStdString()).has_value(),
         "counterparty.drawer.ogrn.hint.invalid", "counterparty.drawer.ogrn.hint.default");
    mark(kppHint_, kpp_, ledger::kppFieldError(kpp_->text().toStdString()).has_value(),
         "counterparty.drawer.kpp.hint.invalid", "counterparty.drawer.kpp.hint.default");
    // The KPP box follows the INN, so typing or clearing the INN can show or hide it.
    kppBox_->setVisible(ledger::kppFieldShown(inn));
}

QString CounterpartyDrawer::title() const {
    return text(id_ ? "counterparty.drawer.title.edit" : "counterparty.drawer.title.new");
}

QWidget* CounterpartyDrawer::firstField() const {
    return name_;
}

void CounterpartyDrawer::submit() {
    // Refuses while a write is running, and in edit mode when the record was not found.
    if (busy_ || (id_ && !stored_)) {
        return;
    }
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        error_->setText(text("counterparty.drawer.error.name-required"));
        error_->show();
        name_->setFocus();
        return;
    }
    // Name validation runs first, so an empty name is reported even when no screen data is loaded.
    const auto* data = shell_.data();
    if (data == nullptr) {
        return;
    }
    const QString parentId = parent_->currentData().toString();
    std::optional<std::string> parent;
    if (!parentId.isEmpty()) {
        parent = parentId.toStdString();
    }
    const std::optional<std::string> icon = style_.icon->currentKey().toStdString();
    // A sub-counterparty shows its parent's colour whatever it stores; it keeps
    // its own.
    const std::optional<std::string> color = ownColor_.toStdString();
    std::optional<std::string> kind;
    if (kind_ != nullptr) {
        kind = kind_->currentData().toString().toStdString();
    }
    // Identifiers are kept as the fields filtered them (digits; the KPP's capitals); the
    // KPP only while the INN is an organisation's.
    const auto inn = business_ ? orNull(inn_->text()) : std::nullopt;
    const auto ogrn = business_ ? orNull(ogrn_->text()) : std::nullopt;
    // The KPP is dropped whenever kppFieldShown rejects the INN, even if the KPP field still holds
    // text.
    const auto kpp = business_ && ledger::kppFieldShown(inn_->text().toStdString())
                         ? orNull(kpp_->text())
                         : std::nullopt;
    const auto address = business_ ? orNull(address_->text()) : std::nullopt;
    const auto note = business_ ? orNull(notes_->text()) : std::nullopt;
    // busy_ and the disabled save button block a second submit; settle, handed to writeAndClose,
    // restores both.
    busy_ = true;
    footer_.save->setEnabled(false);
    error_->hide();
    auto settle = [this] {
        busy_ = false;
        footer_.save->setEnabled(true);
    };
    // A found record is updated through a patch, and otherwise a new counterparty is created in
    // the current book.
    if (stored_) {
        ledger::CounterpartyPatch patch;
        patch.name = name.toStdString();
        patch.kind = kind;
        patch.parentId = parent;
        patch.icon = icon;
        patch.color = color;
        patch.isFavorite = favorite_->isChecked();
        if (business_) {
            patch.inn = inn;
            patch.ogrn = ogrn;
            patch.kpp = kpp;
            patch.address = address;
            patch.note = note;
            // Typed by hand: the register's status no longer vouches for the details.
            if (inn != stored_->inn) {
                patch.egrulStatus = std::optional<std::string>();
            }
        }
        const std::string id = stored_->id;
        writeAndClose(
            shell_,
            [id, patch](db::Store& store) {
                ledger::updateCounterparty(store.db(), store.ctx(), id, patch);
            },
            i18n::t("counterparty.action.save"), settle);
        return;
    }
    ledger::NewCounterparty input;
    input.bookId = data->book.id;
    input.name = name.toStdString();
    input.kind = kind;
    input.parentId = parent;
    input.inn = inn;
    input.ogrn = ogrn;
    input.kpp = kpp;
    input.address = address;
    input.note = note;
    input.icon = icon;
    input.color = color;
    input.isFavorite = favorite_->isChecked();
    writeAndClose(
        shell_,
        [input](db::Store& store) { ledger::createCounterparty(store.db(), store.ctx(), input); },
        i18n::t("counterparty.action.save"), settle);
}

// Flattens the counterparty tree depth-first, each parent before its children, into (name, id)
// pairs, and opens the panel with a leading "none" choice. The counterparty being deleted is
// skipped but its children are not. The generic lambda passes itself as its first argument so it
// can recurse.
void CounterpartyDrawer::startDelete() {
    if (!stored_ || busy_) {
        return;
    }
    std::vector<std::pair<QString, QString>> targets;
    for (const auto& node : ledger::counterpartyTree(list_)) {
        auto add = [&](auto& self, const ledger::CounterpartyNode& n) -> void {
            if (n.counterparty.id != stored_->id) {
                targets.emplace_back(qs(n.counterparty.name), qs(n.counterparty.id));
            }
            for (const auto& child : n.children) {
                self(self, child);
            }
        };
        add(add, node);
    }
    deletePanel_->open(text("counterparty.drawer.delete.reassignNone"), targets);
}

}  // namespace zorvik::ui
