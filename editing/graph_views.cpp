/*
 * Holds the single GraphViews every caller of TheGraphViews shares and the hook set by
 * SetGraphViewsChangedHook; notifying without a hook does nothing.
 */
#include "editing/graph_views.h"

namespace {

GraphViews views;
std::function<void()> changedHook;

} // namespace

GraphViews& TheGraphViews() { return views; }

void SetGraphViewsChangedHook(std::function<void()> hook) { changedHook = std::move(hook); }

void NotifyGraphViewsChanged()
{
    if (changedHook)
        changedHook();
}
