#pragma once

#include "platform/db/DataSet.h"

// The frame of a walk over a data set's records: opens it when closed, disables its controls,
// and on leaving (also by an exception) returns to the record it was on, enables the controls
// and closes it again when it was closed.
class ImportExportWalk
{
public:
    enum class KeepPosition { Yes, No };

    explicit ImportExportWalk(DataSet &ds, KeepPosition keep = KeepPosition::Yes)
        : m_ds(ds), m_wasActive(ds.active())
    {
        m_ds.open();
        m_ds.DisableControls();
        if (m_wasActive && keep == KeepPosition::Yes)
            m_bookmark = m_ds.bookmark();
    }
    ~ImportExportWalk()
    {
        try {
            if (!m_wasActive) {
                m_ds.close();
            } else if (!m_bookmark.isNull() && m_ds.active() && !m_ds.isEditing()) {
                m_ds.gotoBookmark(m_bookmark);
            }
        } catch (...) {
            // The record may be gone; the walk must not fail for it.
        }
        m_ds.EnableControls();
    }
    ImportExportWalk(const ImportExportWalk &) = delete;
    ImportExportWalk &operator=(const ImportExportWalk &) = delete;

private:
    DataSet &m_ds;
    bool m_wasActive;
    Bookmark m_bookmark;
};
