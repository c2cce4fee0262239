/*
 * Keeps the document's path, the title derived from it, and the views that show it. Views are held
 * as raw pointers, registered once each, and told of a change by UpdateAllViews, which skips the
 * view that caused it.
 */
#include "document/document_base.h"

#include <algorithm>

std::string CDocumentBase::GetTitle() const
{
    if (m_pathName.empty())
        return "Untitled";
    const auto slash = m_pathName.find_last_of("/\\");
    // The title is what follows the last '/' or '\', so both separators work.
    return slash == std::string::npos ? m_pathName : m_pathName.substr(slash + 1);
}

void CDocumentBase::AddView(IDocumentView* view)
{
    // Adding a view twice leaves it registered once.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocumentBase::RemoveView(IDocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocumentBase::UpdateAllViews(IDocumentView* sender)
{
    // Copy: a view may unregister itself while being notified.
    const auto views = m_views;
    for (IDocumentView* v : views)
        if (v != sender)
            v->OnDocumentUpdate(sender);
}
