/*
 * Builds the category drawer, which creates a category or edits and deletes a stored one. The
 * constructor lays out the kind, name, parent, icon and colour fields and a delete panel, wires
 * their signals, then starts a read of the book's categories (plus a delete check when editing).
 * apply fills the form from that read and emits loaded. fillParents and syncColor rerun whenever
 * the kind or parent changes, and guessFromName keeps icon and colour tracking the typed name
 * until the user picks them. submit and runDelete hand their writes to writeAndClose, with busy_
 * blocking repeat clicks until the settle callback clears it.
 */
#include "ui/drawers/category/category_drawer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "appcore/category_screen.h"
#include "ledger/category_style.h"
#include "ui/kit/delete_target_panel.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/kit/key_grid.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// The kinds offered in the kind combo, in this order. System is not among them, so it can never be
// chosen here.
constexpr ledger::CategoryKind kKinds[] = {
    ledger::CategoryKind::Expense, ledger::CategoryKind::Income, ledger::CategoryKind::Transfer};

// Each combo item stores the kind's name as its data, so findData(kindText(k)) finds the item for
// a kind, and parseCategoryKind turns currentData back into a kind.
QString kindText(ledger::CategoryKind kind) {
    return qs(std::string(ledger::categoryKindName(kind)));
}

}  // namespace

CategoryDrawer::CategoryDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent)
    : Drawer(parent), shell_(shell) {
    setObjectName("categoryDrawer");
    // An "id" switches to edit mode. id_ decides the title, the first field, whether a delete
    // check is loaded, and how submit writes.
    if (args.contains("id")) {
        id_ = args.value("id").toString().toStdString();
    }
    if (args.contains("parentId")) {
        requestedParent_ = args.value("parentId").toString().toStdString();
    }
    const ScrolledDrawerBody form = makeScrolledDrawerBody(this);
    QWidget* body = form.body;
    QVBoxLayout* column = form.column;

    auto label = [&](const char* key) {
        auto* l = makeLabel(text(key), "muted", body);
        column->addWidget(l);
        return l;
    };
    auto gap = [&] { column->addSpacing(8); };

    label("category.drawer.field.kind");
    kind_ = new QComboBox(body);
    kind_->setObjectName("categoryKind");
    kind_->setAccessibleName(text("category.drawer.field.kind"));
    for (auto kind : kKinds) {
        kind_->addItem(text("category.kind." + std::string(ledger::categoryKindName(kind))),
                       kindText(kind));
    }
    // A missing or unknown "kind" leaves the first item (Expense) selected. A System request is
    // skipped because no item carries it, and findData would return -1, which clears the
    // selection.
    const auto requested = ledger::parseCategoryKind(args.value("kind").toString().toStdString());
    if (requested && *requested != ledger::CategoryKind::System) {
        kind_->setCurrentIndex(kind_->findData(kindText(*requested)));
    }
    column->addWidget(kind_);
    gap();

    label("category.drawer.field.name");
    name_ = new QLineEdit(body);
    name_->setObjectName("categoryName");
    name_->setAccessibleName(text("category.drawer.field.name"));
    name_->setPlaceholderText(text("category.drawer.placeholder.name"));
    name_->setMaxLength(120);
    column->addWidget(name_);
    // Hidden until the name fails validation or the stored category is not found; typing in the
    // name hides it again.
    error_ = makeLabel({}, "error", body);
    error_->setObjectName("categoryError");
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    gap();

    parentLabel_ = label("category.drawer.field.parent");
    parent_ = new QComboBox(body);
    parent_->setObjectName("categoryParent");
    parent_->setAccessibleName(text("category.drawer.field.parent"));
    column->addWidget(parent_);
    // The parent row stays hidden until fillParents finds at least one possible parent.
    parentLabel_->hide();
    parent_->hide();
    gap();

    style_ = addIconColorFields(body, column, "category", text("category.drawer.field.icon"),
                                text("category.drawer.field.color"), categoryIconKeys(), 4);

    deletePanel_ = new DeleteTargetPanel("category", text("category.drawer.delete.reassignLabel"),
                                         text("category.drawer.delete.confirm"), form.scroll, body);
    reassign_ = deletePanel_->targets();
    confirmDelete_ = deletePanel_->confirm();
    // Confirm stays disabled until a reassignment entry with a non-empty id is selected (see the
    // reassign handler below).
    confirmDelete_->setEnabled(false);
    column->addWidget(deletePanel_);
    column->addStretch(1);

    footer_ =
        makeRecordFooter(this, "category", "category.drawer.action.", "danger", id_.has_value());
    // Delete waits for apply to check whether deletion is allowed. For a stored category, Save
    // waits for load so nothing is written before stored_ is known.
    footer_.remove->setEnabled(false);
    footer_.save->setEnabled(!id_);
    form.outer->addLayout(footer_.row);

    // A new category starts with the kind's default colour and the default icon.
    style_.icon->setCurrentKey(qs(std::string(ledger::kDefaultCategoryIcon)));
    // ownColor_ is the colour shown when no parent is selected; syncColor displays either it or
    // the parent's colour.
    ownColor_ = qs(std::string(ledger::defaultCategoryColor(currentKind())));
    syncColor();

    connect(kind_, &QComboBox::currentIndexChanged, this, [this] {
        // The kind's colour again (its default, or the guess from the name), and no
        // parent of another kind.
        colorPicked_ = false;
        // Clearing colorPicked_ lets later name edits steer the colour again, while iconPicked_ is
        // left as it is.
        ownColor_ = qs(ledger::guessColorIdByCategory(currentKind(), name_->text().toStdString()));
        fillParents();
        syncColor();
    });
    connect(name_, &QLineEdit::textEdited, this, [this] {
        error_->hide();
        guessFromName();
    });
    connect(parent_, &QComboBox::currentIndexChanged, this, [this] { syncColor(); });
    connect(style_.icon, &KeyGrid::picked, this, [this] { iconPicked_ = true; });
    // A picked colour also tints the icon grid, and colorPicked_ stops name guesses from
    // overriding it.
    connect(style_.color, &KeyGrid::picked, this, [this](const QString& key) {
        colorPicked_ = true;
        ownColor_ = key;
        style_.icon->setColorId(key);
    });
    connect(footer_.cancel, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(footer_.save, &QPushButton::clicked, this, &CategoryDrawer::submit);
    connect(footer_.remove, &QPushButton::clicked, this, &CategoryDrawer::startDelete);
    connect(reassign_, &QComboBox::currentIndexChanged, this,
            [this] { confirmDelete_->setEnabled(!reassign_->currentData().toString().isEmpty()); });
    // The target is read again at click time, so an empty selection never reaches runDelete.
    connect(confirmDelete_, &QPushButton::clicked, this, [this] {
        const QString target = reassign_->currentData().toString();
        if (!target.isEmpty()) {
            runDelete(target.toStdString());
        }
    });
    setTabChain({kind_, name_, parent_, style_.icon, style_.color, reassign_, confirmDelete_,
                 footer_.remove, footer_.cancel, footer_.save});

    const auto* data = shell_.data();
    const std::string bookId = data ? data->book.id : std::string();
    // The read lambda captures copies of the book id and category id, not this; only the result
    // callback touches the drawer, through apply.
    const auto id = id_;
    shell_.read(
        this,
        [bookId, id](db::Store& store) {
            Loaded loaded;
            loaded.categories = ledger::listCategories(store.db(), bookId);
            if (id) {
                loaded.check = ledger::checkCategoryDelete(store.db(), bookId, *id);
            }
            return loaded;
        },
        [this](Loaded loaded) { apply(std::move(loaded)); }, i18n::t("category.action.save"));
}

// In edit mode, finds the stored category in the loaded list. If it is missing, the error is shown
// and loaded is emitted, but Save and Delete stay disabled and submit returns early because
// stored_ is empty.
void CategoryDrawer::apply(Loaded data) {
    categories_ = std::move(data.categories);
    check_ = std::move(data.check);
    if (id_) {
        for (const auto& c : categories_) {
            if (c.id == *id_) {
                stored_ = c;
            }
        }
        if (!stored_) {
            error_->setText(text("error.name.CategoryNotFoundError"));
            error_->show();
            loaded_ = true;
            Q_EMIT loaded();
            return;
        }
        // A System category has no combo item, so it is displayed as Expense. currentKind still
        // returns the stored kind.
        const auto shownKind = stored_->kind == ledger::CategoryKind::System
                                   ? ledger::CategoryKind::Expense
                                   : stored_->kind;
        {
            // Blocked so the kind-change handler does not reset the colour or refill parents
            // before the stored values are set.
            const QSignalBlocker block(kind_);
            kind_->setCurrentIndex(kind_->findData(kindText(shownKind)));
        }
        kind_->setEnabled(false);
        kind_->setToolTip(text("category.drawer.kind.locked"));
        name_->setText(qs(stored_->name));
        const auto style = ledger::resolveCategoryStyle(*stored_, categories_);
        style_.icon->setCurrentKey(qs(style.icon));
        iconPicked_ = true;
        colorPicked_ = true;
        // Only a palette colour id is kept. For any other stored value, or none, the kind's
        // default colour is used.
        ownColor_ = stored_->color && ledger::isPaletteColorId(*stored_->color)
                        ? qs(*stored_->color)
                        : qs(std::string(ledger::defaultCategoryColor(stored_->kind)));
        // fillParents consumes this once to select the stored parent.
        requestedParent_ = stored_->parentId;
        // When core returns a reason deletion is blocked, it becomes the disabled Delete button's
        // tooltip. A missing check counts as a default-constructed one.
        if (const auto reason = appcore::categoryDeleteBlockedText(
                *stored_, categories_, check_.value_or(ledger::CategoryDeleteCheck{}))) {
            footer_.remove->setEnabled(false);
            footer_.remove->setToolTip(qs(*reason));
        } else {
            footer_.remove->setEnabled(true);
        }
        footer_.save->setEnabled(true);
    }
    fillParents();
    syncColor();
    loaded_ = true;
    Q_EMIT loaded();
}

// The stored kind wins, even System. Otherwise the combo's data is parsed, falling back to
// Expense.
ledger::CategoryKind CategoryDrawer::currentKind() const {
    if (stored_) {
        return stored_->kind;
    }
    return ledger::parseCategoryKind(kind_->currentData().toString().toStdString())
        .value_or(ledger::CategoryKind::Expense);
}

// Rebuilds the parent list for the current kind and tries to keep the current selection. Signals
// are blocked during the rebuild, so callers run syncColor afterwards.
void CategoryDrawer::fillParents() {
    const QString keep = parent_->currentData().toString();
    const QSignalBlocker block(parent_);
    parent_->clear();
    const auto choices = appcore::categoryParentChoices(categories_, currentKind(), id_);
    parent_->addItem(text("category.drawer.parent.none"), QString());
    for (const auto& choice : choices) {
        // Depth is shown as indentation: depth 2 gives 8 leading spaces before the name.
        parent_->addItem(QString(choice.depth * 4, QChar(' ')) + qs(choice.name), qs(choice.id));
    }
    QString wanted = keep;
    // The requested parent overrides the kept selection only once, so later refills keep the
    // user's choice.
    if (requestedParent_) {
        wanted = qs(*requestedParent_);
        requestedParent_.reset();
    }
    // A parent of another kind is not among the choices, so it is cleared here.
    const int index = parent_->findData(wanted);
    // If no item matches (-1), the "none" item at index 0 is selected.
    parent_->setCurrentIndex(index >= 0 ? index : 0);
    const bool any = !choices.empty();
    parentLabel_->setVisible(any);
    parent_->setVisible(any);
}

// If the selected parent is found, its resolved colour is shown as inherited, with a hint naming
// it. Otherwise the drawer's own colour is shown.
void CategoryDrawer::syncColor() {
    const ledger::Category* parent = findById(categories_, parent_->currentData().toString());
    if (parent != nullptr) {
        style_.showInherited(qs(ledger::resolveCategoryStyle(*parent, categories_).color),
                             text("category.drawer.color.inherit", {{"parent", parent->name}}));
    } else {
        style_.showOwn(ownColor_);
    }
}

void CategoryDrawer::guessFromName() {
    // A stored category never gets guesses. For a new one, icon and colour are guessed
    // independently until each is picked.
    if (stored_) {
        return;
    }
    const std::string name = name_->text().toStdString();
    if (!iconPicked_) {
        style_.icon->setCurrentKey(qs(ledger::guessIconKeyByName(name)));
    }
    if (!colorPicked_) {
        ownColor_ = qs(ledger::guessColorIdByCategory(currentKind(), name));
        syncColor();
    }
}

QString CategoryDrawer::title() const {
    return text(id_ ? "category.drawer.title.edit" : "category.drawer.title.new");
}

QWidget* CategoryDrawer::firstField() const {
    // In edit mode the kind is locked, so focus starts at the name.
    return id_ ? static_cast<QWidget*>(name_) : static_cast<QWidget*>(kind_);
}

void CategoryDrawer::submit() {
    // Returns silently while a write is running, or while a stored category has not loaded.
    if (busy_ || (id_ && !stored_)) {
        return;
    }
    const QString name = name_->text().trimmed();
    // The name is trimmed first, so a name of only spaces shows the error and refocuses the field.
    if (name.isEmpty()) {
        error_->setText(text("category.drawer.error.name"));
        error_->show();
        name_->setFocus();
        return;
    }
    const auto* data = shell_.data();
    if (data == nullptr) {
        return;
    }
    // A hidden combo left on "none" yields no parent. When there are no choices, only "none"
    // exists, so the result is empty either way.
    const QString parentId = parent_->isVisible() || parent_->currentIndex() > 0
                                 ? parent_->currentData().toString()
                                 : QString();
    std::optional<std::string> parent;
    if (!parentId.isEmpty()) {
        parent = parentId.toStdString();
    }
    // With a parent the stored colour is the one the drawer shows, the parent's.
    const std::string color = style_.color->currentKey().toStdString();
    const std::string iconKey = style_.icon->currentKey().toStdString();
    // Save stays disabled and busy_ set until settle runs, so a second click cannot start a second
    // write.
    busy_ = true;
    footer_.save->setEnabled(false);
    error_->hide();
    auto settle = [this] {
        busy_ = false;
        footer_.save->setEnabled(true);
    };
    if (stored_) {
        // The patch sets the name, parent, icon and colour all together from what the form shows.
        ledger::CategoryPatch patch;
        patch.name = name.toStdString();
        patch.parentId = parent;
        patch.icon = std::optional<std::string>(iconKey);
        patch.color = std::optional<std::string>(color);
        const std::string bookId = stored_->bookId;
        const std::string id = stored_->id;
        writeAndClose(
            shell_,
            [bookId, id, patch](db::Store& store) {
                ledger::updateCategory(store.db(), store.ctx(), bookId, id, patch);
            },
            i18n::t("category.action.save"), settle);
        return;
    }
    ledger::NewCategory input;
    input.bookId = data->book.id;
    input.name = name.toStdString();
    input.kind = currentKind();
    input.parentId = parent;
    input.icon = iconKey;
    input.color = color;
    writeAndClose(
        shell_,
        [input](db::Store& store) { ledger::createCategory(store.db(), store.ctx(), input); },
        i18n::t("category.action.save"), settle);
}

void CategoryDrawer::startDelete() {
    // Needs both the stored category and its delete check from apply, and no write in progress.
    if (!stored_ || !check_ || busy_) {
        return;
    }
    // With no live operations, deletion runs at once with no reassignment target.
    if (check_->liveOperations == 0) {
        runDelete(std::nullopt);
        return;
    }
    // Otherwise the panel lists the reassignment targets as (name, id) pairs, and confirm stays
    // disabled until one is chosen.
    std::vector<std::pair<QString, QString>> targets;
    for (const auto& target : check_->reassignTargets) {
        targets.emplace_back(qs(target.name), qs(target.id));
    }
    confirmDelete_->setEnabled(false);
    deletePanel_->open(text("category.drawer.delete.placeholder"), targets);
}

void CategoryDrawer::runDelete(std::optional<std::string> target) {
    // Delete and confirm are disabled during the write. The settle callback re-enables Delete, and
    // re-enables confirm according to the current reassignment selection.
    busy_ = true;
    confirmDelete_->setEnabled(false);
    footer_.remove->setEnabled(false);
    const std::string bookId = stored_->bookId;
    const std::string id = stored_->id;
    writeAndClose(
        shell_,
        [bookId, id, target](db::Store& store) {
            // target is nullopt when operations need no reassignment, or the chosen category id
            // otherwise.
            ledger::softDeleteCategory(store.db(), store.ctx(), bookId, id, {target});
        },
        i18n::t("category.action.delete"),
        [this] {
            busy_ = false;
            footer_.remove->setEnabled(true);
            confirmDelete_->setEnabled(!reassign_->currentData().toString().isEmpty());
        });
}

}  // namespace zorvik::ui
