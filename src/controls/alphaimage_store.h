#pragma once
// The alpha image control's stored properties: the image bytes and the
// settings, read from and written to a property bag through one table of
// keys. The control owns one.
#include <QByteArray>

namespace controls {

class aicAlphaImage;
class PropertyBag;
template <class C>
class StoredKeys;

class AlphaImageStore {
public:
    explicit AlphaImageStore(aicAlphaImage &control) : c(control) {}

    void read(const PropertyBag &bag);
    // Not const: a bitmap-family image is returned to its loaded state to be
    // encoded.
    void write(PropertyBag &bag);

private:
    static const StoredKeys<AlphaImageStore> &keys();
    void applyRead();

    aicAlphaImage &c;
    // What a read found that is applied after all keys are in, and the image
    // bytes a write stores.
    QByteArray m_image;
    bool m_enabled = true;
};

} // namespace controls
