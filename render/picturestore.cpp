#include "render/picturestore.h"

void TMemoryPictureStore::Clear()
{
    FPictures.clear();
    FNames.clear();
}

bool TMemoryPictureStore::Contains(const QString& Name) const
{
    return FPictures.contains(Name);
}

void TMemoryPictureStore::Add(const QString& Name, const TPicture& Picture)
{
    if (!FPictures.contains(Name))
        FNames << Name;
    FPictures.insert(Name, Picture);
}

const TPicture* TMemoryPictureStore::Find(const QString& Name) const
{
    auto it = FPictures.constFind(Name);
    return it == FPictures.constEnd() ? nullptr : &it.value();
}
