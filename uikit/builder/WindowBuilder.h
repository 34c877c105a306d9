#pragma once

#include "uikit/core/Control.h"
#include "uikit/markup/MarkupDocument.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class PaintManager;

// Makes the controls of element names the toolkit does not know (the program's own classes).
class BuilderCallback {
public:
    virtual std::unique_ptr<Control> CreateControl(std::wstring_view className) = 0;

protected:
    ~BuilderCallback() = default;
};

// Builds a control tree from a window's markup: the declarations (images, fonts, default
// attribute lists, language strings) are registered with the manager first, then the "Window"
// attributes are applied, then the controls are made, element by element, children first.
// Used once and discarded.
class WindowBuilder {
public:
    // `maxControls`: at most this many controls made by one build, see kMaxControls.
    explicit WindowBuilder(std::size_t maxControls = kMaxControls);
    ~WindowBuilder();
    WindowBuilder(const WindowBuilder&) = delete;
    WindowBuilder& operator=(const WindowBuilder&) = delete;

    // The markup text itself (starting with "<"), or a file of the resource location.
    bool Load(std::wstring_view source);
    // A resource of the executable, of the given type (the window base uses "xml").
    bool Load(unsigned resourceId, std::wstring_view resourceType);

    // Builds into `parent` (which owns what is built); returns the first control of the top
    // level, or null.
    Control* Create(BuilderCallback* callback, PaintManager* manager, Control* parent);
    // Builds without a parent: the first control of the top level goes to the caller, the
    // others are destroyed.
    std::unique_ptr<Control> CreateRoot(BuilderCallback* callback, PaintManager* manager);

    MarkupDocument& GetMarkup() { return m_Document; }

    // Bounds on what one build (with everything it includes) may make. The controls are
    // counted as made, each with the parts it makes for itself (a tree node is six), so the
    // bound holds for memory too; the element that reaches it is the last one built.
    static constexpr int kMaxIncludeDepth = 8;
    static constexpr std::size_t kMaxControls = 200000;

private:
    struct Budget {
        int includeDepth = 0;
        std::size_t maxControls = kMaxControls;
        std::uint64_t createdBefore = 0; // the thread's count of controls made, at the start
        bool IsSpent() const;
    };
    WindowBuilder(Budget* budget);
    void StartBudget();

    Control* Build(MarkupNode node, Control* parent, PaintManager* manager,
                   std::vector<std::unique_ptr<Control>>* topLevel);
    // The declarations, then the "Window" attributes when the manager has its window.
    void Prepare(MarkupNode root, PaintManager* manager);
    void RegisterDeclarations(MarkupNode root, PaintManager* manager);
    void Include(MarkupNode node, Control* parent, PaintManager* manager,
                 std::vector<std::unique_ptr<Control>>* topLevel);
    std::unique_ptr<Control> MakeControl(std::wstring_view name);
    void ApplyAttributes(MarkupNode node, Control& control, Control* parent, PaintManager* manager);
    Control* BuildTreeNode(MarkupNode element, std::unique_ptr<Control> node, Control* parent,
                           PaintManager* manager, bool& stop);

    MarkupDocument m_Document;
    BuilderCallback* m_Callback = nullptr;
    std::wstring m_ResourceType; // set when the document came from the executable's resources
    Budget m_OwnBudget;
    Budget* m_Budget;
};

} // namespace uikit
