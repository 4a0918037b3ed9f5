/*
 * Keeps the current place in the parallel file lists; a missing or empty list gives a null
 * position, which the getters test before they touch the list.
 */
#include "ActionData.h"

void ActionData::mvRewindFiles()
{
    mNamePos = mpNames ? mpNames->GetHeadPosition() : nullptr;
    mFileIdPos = mpFileIds ? mpFileIds->GetHeadPosition() : nullptr;
    mFlagPos = mpFlags ? mpFlags->GetHeadPosition() : nullptr;
    mFolderIdPos = mpFolderIds ? mpFolderIds->GetHeadPosition() : nullptr;
}

long ActionData::mlGetCurrentFileId() const
{
    return mFileIdPos ? mpFileIds->GetAt(mFileIdPos) : 0;
}

long ActionData::mlGetCurrentFolderIdOfFile() const
{
    return mFolderIdPos ? mpFolderIds->GetAt(mFolderIdPos) : 0;
}
