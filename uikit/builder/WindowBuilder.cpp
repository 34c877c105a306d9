/*
 * Turns a markup document into a tree of controls. Load reads the document from text, a file or an
 * embedded resource. Create or CreateRoot then starts the control budget and lets Prepare register
 * the root's declarations and hand a Window root's attributes to the paint manager. Build then
 * walks the elements recursively, making each control by name, placing it and then applying its
 * attributes. Include elements load further documents with child builders that share the parent's
 * Budget, so the control cap and the include depth hold across all of them.
 */
#include "uikit/builder/WindowBuilder.h"

#include "platform/common/NameCompare.h"
#include "platform/EmbeddedResources.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/builder/ChildLayout.h"
#include "uikit/compound/Combo.h"
#include "uikit/compound/DateTime.h"
#include "uikit/compound/List.h"
#include "uikit/compound/RichEdit.h"
#include "uikit/compound/Tree.h"
#include "uikit/controls/ActiveX.h"
#include "uikit/controls/Button.h"
#include "uikit/controls/Edit.h"
#include "uikit/controls/GifAnim.h"
#include "uikit/controls/Label.h"
#include "uikit/controls/Option.h"
#include "uikit/controls/Progress.h"
#include "uikit/controls/Slider.h"
#include "uikit/controls/Text.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/Container.h"
#include "uikit/layout/ScrollBar.h"
#include "uikit/layout/StackLayout.h"
#include "uikit/layout/TabLayout.h"
#include "uikit/layout/TileLayout.h"
#include "util/Log.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>

namespace uikit {

namespace {

bool IsTrue(const wchar_t* value)
{
    // Unlike ParseBool, any case of "true" counts here, and a missing attribute counts as false.
    return value != nullptr && platform::EqualNamesIgnoringCase(value, L"true");
}

// An attribute of a declaration element, its name compared without case.
const wchar_t* DeclarationAttribute(const MarkupNode& node, std::wstring_view name)
{
    // This is a linear scan: when an attribute name appears twice in any case, the first one wins.
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
        if (platform::EqualNamesIgnoringCase(node.GetAttributeName(i), name))
            return node.GetAttributeValue(i);
    }
    return nullptr;
}

int DecimalOr(const wchar_t* value, int fallback)
{
    // A value that is present but not numeric reads as 0, not as the fallback: id="abc" gives font
    // id 0.
    return value == nullptr ? fallback : ParseInt(value);
}

using Factory = std::unique_ptr<Control> (*)();

// The classes markup can name, by the names each class declares: folded to lower case, or as
// they stand for a name compared exactly.
struct ControlClassTable {
    // Keyed by lower-cased names, so markup may write these names in any case.
    std::unordered_map<std::wstring, Factory> folded;
    // Keyed by names as declared; they match only when written exactly so.
    std::unordered_map<std::wstring, Factory> exact;

    template <class T>
    void Add()
    {
        for (const ElementName& element : T::kElementNames) {
            // The two maps are separate, so one name can be declared exactly and folded without a
            // clash.
            auto& table = element.exact ? exact : folded;
            const std::wstring key =
                element.exact ? std::wstring(element.name) : ToLowerAscii(element.name);
            // A name taken twice is a class that inherited its base's names.
            if (!table
                     .emplace(key,
                              []() -> std::unique_ptr<Control> { return std::make_unique<T>(); })
                     .second) {
                std::fprintf(stderr, "uikit: the element name %ls is declared twice\n",
                             key.c_str());
                // A duplicate ends the process while the table is first built, which happens at
                // the first MakeControl of any builder.
                std::abort();
            }
        }
    }
};

const ControlClassTable& ControlClasses()
{
    // Built once, on the first call; C++ runs this initialiser only once even when several threads
    // call together.
    static const ControlClassTable table = [] {
        ControlClassTable classes;
        classes.Add<Control>();
        classes.Add<Label>();
        classes.Add<Edit>();
        classes.Add<RichEdit>();
        classes.Add<Text>();
        classes.Add<Button>();
        classes.Add<Option>();
        classes.Add<CheckBox>();
        classes.Add<Progress>();
        classes.Add<Slider>();
        classes.Add<DateTime>();
        classes.Add<ActiveX>();
        classes.Add<WebBrowser>();
        classes.Add<GifAnim>();
        classes.Add<List>();
        classes.Add<Combo>();
        classes.Add<TreeView>();
        classes.Add<TreeNode>();
        classes.Add<ListHeader>();
        classes.Add<ListHeaderItem>();
        classes.Add<ListLabelElement>();
        classes.Add<ListTextElement>();
        classes.Add<ListContainerElement>();
        classes.Add<ListHBoxElement>();
        classes.Add<Container>();
        classes.Add<VerticalLayout>();
        classes.Add<HorizontalLayout>();
        classes.Add<TabLayout>();
        classes.Add<TileLayout>();
        classes.Add<ScrollBar>();
        classes.Add<ChildLayout>();
        return classes;
    }();
    return table;
}

// A skin author hears once per name of an element that builds nothing, with the line of its
// first use: a misspelt name would otherwise take its subtree away without a word. The first
// kMaxReported names are told; markup full of made-up names is not kept for the whole run.
void ReportUnknownElement(std::wstring_view name, int line)
{
    constexpr std::size_t kMaxReported = 256;
    static std::mutex lock;
    static std::set<std::wstring, std::less<>> reported;
    bool last = false;
    {
        std::lock_guard guard(lock);
        // Names already known, and any name once the set is full, return before logging, so each
        // name is logged at most once.
        if (reported.size() >= kMaxReported || !reported.emplace(name).second)
            return;
        // Decided under the lock, so only the call that fills the set to its limit writes the
        // closing notice.
        last = reported.size() == kMaxReported;
    }
    // Logging happens outside the lock, so other callers are not held up while a line is written.
    LogLine(L"markup: no control class for the element <%ls> (line %d); it is left out with all "
            L"it holds",
            std::wstring(name).c_str(), line);
    if (last)
        LogLine(L"markup: %zu element names built nothing; no more of them are told", kMaxReported);
}

bool IsDeclaration(std::wstring_view name)
{
    // Build passes over these elements at any depth, but RegisterDeclarations reads only those
    // directly under the root.
    return platform::EqualNamesIgnoringCase(name, L"Image") ||
           platform::EqualNamesIgnoringCase(name, L"Font") ||
           platform::EqualNamesIgnoringCase(name, L"Default") ||
           platform::EqualNamesIgnoringCase(name, L"MultiLanguage");
}

} // namespace

// A top-level builder owns its budget: at most maxControls controls across this document and
// everything it includes.
WindowBuilder::WindowBuilder(std::size_t maxControls)
    : m_Budget(&m_OwnBudget)
{
    m_OwnBudget.maxControls = maxControls;
}

// An include builder counts against its parent's budget instead of its own.
WindowBuilder::WindowBuilder(Budget* budget)
    : m_Budget(budget)
{
}

WindowBuilder::~WindowBuilder() = default;

bool WindowBuilder::Budget::IsSpent() const
{
    // The budget is the growth of the creation counter since StartBudget: with createdBefore 100
    // and maxControls 50, it is spent once the counter reaches 150.
    return Control::GetCreatedCount() - createdBefore >= maxControls;
}

void WindowBuilder::StartBudget()
{
    // Only Create and CreateRoot call this; include builders share the budget, and restarting it
    // would give each include a fresh allowance.
    m_Budget->createdBefore = Control::GetCreatedCount();
}

bool WindowBuilder::Load(std::wstring_view source)
{
    // Cleared so that this document's includes are read as text or files, not as resource ids.
    m_ResourceType.clear();
    // Text that starts with "<" is markup itself; anything else is taken as a file path.
    if (!source.empty() && source.front() == L'<')
        return m_Document.Load(source);
    return m_Document.LoadFromFile(std::wstring(source));
}

bool WindowBuilder::Load(unsigned resourceId, std::wstring_view resourceType)
{
    // Kept so that this document's includes are looked up as resources of the same type.
    m_ResourceType = resourceType;
    const auto bytes = platform::FindEmbeddedResource(resourceType, resourceId);
    if (bytes.empty()) {
        // Released so that a document loaded earlier is not built in place of this one.
        m_Document.Release();
        return false;
    }
    return m_Document.LoadFromMemory(bytes.data(), bytes.size());
}

void WindowBuilder::Prepare(MarkupNode root, PaintManager* manager)
{
    // Without a manager there is nowhere to register declarations or window attributes.
    if (manager == nullptr)
        return;
    RegisterDeclarations(root, manager);
    // Window attributes reach the manager only when the root is named Window and the manager has a
    // nonzero paint window.
    if (platform::EqualNamesIgnoringCase(root.GetName(), L"Window") &&
        manager->GetPaintWindow() != 0) {
        for (int i = 0; i < root.GetAttributeCount(); ++i)
            manager->SetWindowAttribute(root.GetAttributeName(i), root.GetAttributeValue(i));
    }
}

void WindowBuilder::RegisterDeclarations(MarkupNode root, PaintManager* manager)
{
    for (MarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
        const std::wstring_view name = node.GetName();
        if (platform::EqualNamesIgnoringCase(name, L"Image")) {
            const wchar_t* image = DeclarationAttribute(node, L"name");
            if (image == nullptr)
                continue;
            const wchar_t* type = DeclarationAttribute(node, L"restype");
            const wchar_t* mask = DeclarationAttribute(node, L"mask");
            // An image needs a name. restype defaults to empty, and mask to 0; a mask that is
            // present is read as a colour.
            manager->AddImage(image, type != nullptr ? type : L"",
                              mask != nullptr ? ParseColor(mask) : 0, false,
                              IsTrue(DeclarationAttribute(node, L"shared")));
        } else if (platform::EqualNamesIgnoringCase(name, L"Font")) {
            const int id = DecimalOr(DeclarationAttribute(node, L"id"), -1);
            const wchar_t* face = DeclarationAttribute(node, L"name");
            if (id < 0 || face == nullptr)
                continue;
            // size defaults to 12 and is clamped, so size="0" gives 1 and size="5000" gives 1000.
            const int size =
                std::clamp(DecimalOr(DeclarationAttribute(node, L"size"), 12), 1, 1000);
            const bool bold = IsTrue(DeclarationAttribute(node, L"bold"));
            const bool underline = IsTrue(DeclarationAttribute(node, L"underline"));
            const bool italic = IsTrue(DeclarationAttribute(node, L"italic"));
            const bool shared = IsTrue(DeclarationAttribute(node, L"shared"));
            manager->AddFont(id, face, size, bold, underline, italic, shared);
            // A font marked default also becomes the manager's default font, with the same face
            // and style.
            if (IsTrue(DeclarationAttribute(node, L"default")))
                manager->SetDefaultFont(face, size, bold, underline, italic, shared);
        } else if (platform::EqualNamesIgnoringCase(name, L"Default")) {
            const wchar_t* className = DeclarationAttribute(node, L"name");
            const wchar_t* value = DeclarationAttribute(node, L"value");
            // Default lists are keyed by element name; ApplyAttributes applies one before each
            // control's own attributes.
            if (className != nullptr)
                manager->AddDefaultAttributeList(className, value != nullptr ? value : L"",
                                                 IsTrue(DeclarationAttribute(node, L"shared")));
        } else if (platform::EqualNamesIgnoringCase(name, L"MultiLanguage")) {
            const int id = DecimalOr(DeclarationAttribute(node, L"id"), -1);
            const wchar_t* value = DeclarationAttribute(node, L"value");
            // This is a static PaintManager call, not tied to this manager.
            if (id >= 0 && value != nullptr)
                PaintManager::AddMultiLanguageString(id, value);
        }
    }
}

Control* WindowBuilder::Create(BuilderCallback* callback, PaintManager* manager, Control* parent)
{
    // The callback is stored even when there is no root, and it serves every later MakeControl of
    // this builder.
    m_Callback = callback;
    const MarkupNode root = m_Document.GetRoot();
    if (!root.IsValid())
        return nullptr;
    StartBudget();
    Prepare(root, manager);
    // Controls join `parent`. With a null parent Build has nowhere to keep them, so they are
    // destroyed and null is returned.
    return Build(root, parent, manager, nullptr);
}

std::unique_ptr<Control> WindowBuilder::CreateRoot(BuilderCallback* callback, PaintManager* manager)
{
    m_Callback = callback;
    const MarkupNode root = m_Document.GetRoot();
    if (!root.IsValid())
        return nullptr;
    StartBudget();
    Prepare(root, manager);
    std::vector<std::unique_ptr<Control>> topLevel;
    // The root element makes no control itself; its children form the top level.
    Build(root, nullptr, manager, &topLevel);
    if (topLevel.empty())
        return nullptr;
    // Only the first top-level control is handed back; any others are destroyed along with
    // topLevel.
    return std::move(topLevel.front());
}

std::unique_ptr<Control> WindowBuilder::MakeControl(std::wstring_view name)
{
    std::unique_ptr<Control> control;
    const ControlClassTable& classes = ControlClasses();
    // Exact names are tried first, then the folded name, then the callback: a name declared folded
    // as "Label" is found from "LABEL" or "label".
    if (const auto it = classes.exact.find(std::wstring(name)); it != classes.exact.end())
        control = it->second();
    else if (const auto folded = classes.folded.find(ToLowerAscii(name));
             folded != classes.folded.end())
        control = folded->second();
    if (!control && m_Callback != nullptr)
        control = m_Callback->CreateControl(name);
    return control;
}

void WindowBuilder::ApplyAttributes(MarkupNode node, Control& control, Control* parent,
                                    PaintManager* manager)
{
    if (manager == nullptr) {
        // With no manager, attributes are set as written and no Default list applies.
        for (int i = 0; i < node.GetAttributeCount(); ++i)
            control.SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
        return;
    }
    // Attached (not initialised) so that fonts, images and defaults resolve.
    control.SetManager(manager, parent, false);
    // Defaults go first so that the element's own attributes override them.
    if (const std::wstring* defaults = manager->GetDefaultAttributeList(node.GetName()))
        control.ApplyAttributeList(*defaults);
    for (int i = 0; i < node.GetAttributeCount(); ++i)
        control.SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
    // Detached again, so no control is left attached to the manager while the build goes on.
    control.SetManager(nullptr, parent, false);
}

void WindowBuilder::Include(MarkupNode node, Control* parent, PaintManager* manager,
                            std::vector<std::unique_ptr<Control>>* topLevel)
{
    if (node.GetAttributeCount() == 0)
        return;
    wchar_t buffer[500] = {};
    int count = 1;
    // count defaults to 1. A count of 0 or below builds nothing, and count="3" builds the source
    // three times.
    if (node.GetAttributeValue(L"count", buffer, std::size(buffer)))
        count = ParseInt(buffer);
    if (!node.GetAttributeValue(L"source", buffer, std::size(buffer)))
        return;
    // The depth lives in the shared Budget, so nesting through several files counts toward one
    // limit.
    if (m_Budget->includeDepth >= kMaxIncludeDepth)
        return; // an include that includes itself, directly or through others
    ++m_Budget->includeDepth;
    const std::wstring source = buffer;
    // The budget is checked before each repetition, and Build checks it again before each control.
    for (int i = 0; i < count && !m_Budget->IsSpent(); ++i) {
        WindowBuilder builder(m_Budget);
        bool loaded = false;
        if (!m_ResourceType.empty()) {
            // In resource mode the source is read as a resource id, accepted only from 1 to 65535.
            const int id = ParseInt(source);
            loaded =
                id > 0 && id < 0x10000 && builder.Load(static_cast<unsigned>(id), m_ResourceType);
        } else {
            loaded = builder.Load(source);
        }
        // A repetition that fails to load ends the loop; it is not retried.
        if (!loaded)
            break;
        builder.m_Callback = m_Callback;
        const MarkupNode root = builder.m_Document.GetRoot();
        if (!root.IsValid())
            break;
        // The included file registers its own declarations in the same manager before its controls
        // are built.
        builder.Prepare(root, manager);
        // Included controls join the includer's parent or top-level list, but never count as the
        // first control Build returns.
        builder.Build(root, parent, manager, topLevel);
    }
    --m_Budget->includeDepth;
}

// A tree node takes its attributes before its children, so that what it is (its level, its
// parts' attribute lists) is settled when they join it; it goes into a parent node or a tree,
// and nowhere else. The node once added, else null: a node with no parent at all, or one its
// tree refuses, is dropped with what is inside it; `stop` is set when the parent can hold no
// node (the level stops there).
Control* WindowBuilder::BuildTreeNode(MarkupNode element, std::unique_ptr<Control> node,
                                      Control* parent, PaintManager* manager, bool& stop)
{
    if (parent == nullptr)
        return nullptr;
    auto* parentNode = As<TreeNode>(parent);
    auto* tree = As<TreeView>(parent);
    if (parentNode == nullptr && tree == nullptr) {
        stop = true;
        return nullptr;
    }
    Control* made = node.get();
    ApplyAttributes(element, *made, parent, manager);
    if (element.HasChildren())
        Build(element, made, manager, nullptr);
    // A parent node is tried before a tree when the parent answers to both.
    const bool added =
        parentNode != nullptr ? parentNode->Add(std::move(node)) : tree->Add(std::move(node));
    return added ? made : nullptr;
}

Control* WindowBuilder::Build(MarkupNode node, Control* parent, PaintManager* manager,
                              std::vector<std::unique_ptr<Control>>* topLevel)
{
    Control* first = nullptr;
    for (MarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
        const std::wstring_view name = child.GetName();
        if (IsDeclaration(name))
            continue;
        // Includes are handled before the budget check, but Include stops by itself once the
        // budget is spent.
        if (platform::EqualNamesIgnoringCase(name, L"Include")) {
            Include(child, parent, manager, topLevel);
            continue;
        }
        // A spent budget ends this level; the levels above stop at their own next check.
        if (m_Budget->IsSpent())
            break;
        std::unique_ptr<Control> control = MakeControl(name);
        if (!control) {
            ReportUnknownElement(name, child.GetLine());
            continue; // the element and everything inside it
        }
        Control* made = control.get();
        // The tree path needs both the name TreeNode and a control that answers as a TreeNode;
        // anything else is placed as an ordinary control.
        if (platform::EqualNamesIgnoringCase(name, L"TreeNode") && As<TreeNode>(made) != nullptr) {
            bool stop = false;
            Control* added = BuildTreeNode(child, std::move(control), parent, manager, stop);
            if (stop)
                return nullptr; // not in a tree: the rest of this level is dropped
            // A node that was refused leaves first unchanged.
            if (first == nullptr)
                first = added;
            continue;
        }
        // Children are built before the control is placed and before its own attributes are set,
        // so they go into `made` and never into the top-level list.
        if (child.HasChildren())
            Build(child, made, manager, nullptr);
        if (parent != nullptr) {
            wchar_t cover[256] = {};
            // cover must be exactly "true", with case counting, unlike IsTrue; such a control
            // becomes the parent's cover instead of a child.
            if (child.GetAttributeValue(L"cover", cover, std::size(cover)) &&
                std::wstring_view(cover) == L"true") {
                parent->SetCover(std::move(control));
            } else {
                auto* container = As<Container>(parent);
                if (container == nullptr)
                    return nullptr; // a control that can't hold children: the rest is dropped
                // A control the container refuses gets no attributes and does not count as first.
                if (!container->Add(std::move(control)))
                    continue;
            }
        } else if (topLevel != nullptr) {
            topLevel->push_back(std::move(control));
        } else {
            continue; // nowhere to keep it
        }
        // Attributes come last, once the control has its place.
        ApplyAttributes(child, *made, parent, manager);
        if (first == nullptr)
            first = made;
    }
    return first;
}

} // namespace uikit
