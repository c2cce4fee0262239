#pragma once
// What every document has, apart from its contents: the path name, the
// modified flag and the list of views to notify of a change.
// Paths are UTF-8.
#include <string>
#include <vector>

class CDocumentBase;

class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    // sender is the view that caused the change (nullptr: the document or the program).
    virtual void OnDocumentUpdate(IDocumentView* sender) = 0;
};

class CDocumentBase {
public:
    virtual ~CDocumentBase() = default;

    const std::string& GetPathName() const { return m_pathName; }
    virtual void SetPathName(const std::string& path) { m_pathName = path; }
    // The file name without folder, or "Untitled" for a document never saved.
    std::string GetTitle() const;

    virtual bool IsModified() const { return m_modified; }
    virtual void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    void AddView(IDocumentView* view);
    void RemoveView(IDocumentView* view);
    void UpdateAllViews(IDocumentView* sender);

private:
    std::string m_pathName;
    bool m_modified = false;
    std::vector<IDocumentView*> m_views;
};
