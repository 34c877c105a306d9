// Markup of any shape: a clear failure or a document whose every node and attribute can be
// walked.
#include "fuzz/FuzzTarget.h"
#include "uikit/markup/MarkupDocument.h"

#include <cwchar>

using namespace uikit;

namespace {

std::size_t Walk(const MarkupNode& node, int depth)
{
    std::size_t seen = 0;
    for (MarkupNode child = node; child.IsValid() && depth < 2000; child = child.GetSibling()) {
        seen += std::wcslen(child.GetName()) + std::wcslen(child.GetValue());
        for (int i = 0; i < child.GetAttributeCount(); ++i)
            seen +=
                std::wcslen(child.GetAttributeName(i)) + std::wcslen(child.GetAttributeValue(i));
        seen += Walk(child.GetChild(), depth + 1);
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MarkupDocument document;
    if (document.LoadFromMemory(data, size))
        Walk(document.GetRoot(), 0);
    return 0;
}
