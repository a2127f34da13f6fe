#pragma once
// Makes a 3-D scene object clickable and long-press-draggable: the pointer is cast as a ray
// from the main camera into the scene. A press that ends soon and near where it began is a
// click; one held past the timeout starts a drag when drag callbacks are set. A second finger
// or a press on a UI element (UIClick) cancels the press. Press timing reads the toolkit's
// millisecond clock (Misc::getCurrentMilliSecond); positions are in width units (pointer
// pixels x 1000 / screen width, on both axes).

#include <cstdint>

#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

using ObjectCallback = SharedCallback<platform::SceneObject&>;
// Scene object, then the movement since the last report in width units.
using DragCallback = SharedCallback<platform::SceneObject&, float, float>;

class Clicker : public platform::Component {
public:
    // Shared by every clicker of the running engine.
    static bool& clickEnabled();       // initially true
    static bool& anyItemSelected();    // some clicker holds a press (keeps slides off)
    static std::int64_t& clickTime();  // milliseconds: when the current press began
    static bool& UIClicked();          // a UI element holds the press

    Callback onClick;
    ParameterCallback onClickWithObj;  // used when onClick is empty
    std::int32_t parameter = 0;        // handed to onClickWithObj
    bool thisItemClicked = false;      // this object was hit when the press began
    bool checkThisItem = false;        // the press on this object is being followed
    std::int32_t CLICK_TIMEOUT = 200;  // milliseconds: a click ends before, a drag starts after
    std::int32_t CLICK_AREA = 20;      // width units: a click ends within this of its start
    float touchX = 0.0f;               // width units: the pointer at the press or last report
    float touchY = 0.0f;
    bool dragStarted = false;
    ObjectCallback onDragStarted;  // without it the object never drags
    DragCallback onDragging;
    ObjectCallback onDragEnd;
    bool itemClickEnabled = true;

    static void setEnabled(bool enabled);
    // The object carrying the first collider under the pointer (a rigid body's object when
    // the collider moves with one), or null; null too without a main camera.
    static platform::SceneObject* hitTest();

    // Each gets the object's clicker, adding one when it has none, and sets the callback.
    static Clicker& setOnClick(platform::SceneObject& object, Callback action);
    static Clicker& setOnClick(platform::SceneObject& object, ParameterCallback action,
                               std::int32_t parameter);
    static Clicker& setOnDragStarted(platform::SceneObject& object, ObjectCallback action);
    static Clicker& setOnDragging(platform::SceneObject& object, DragCallback action);
    static Clicker& setOnDragEnd(platform::SceneObject& object, ObjectCallback action);

    // Switches the object's collider off (rays pass through it), when it has one.
    static void disableTouchable(platform::SceneObject& object);
    // Act on the object's clicker only when it has one.
    static void setClickTimeOut(platform::SceneObject& object, std::int32_t timeout);
    static void setItemClickEnabled(platform::SceneObject& object, bool enabled);

protected:
    void update() override;

private:
    void clearPress();
};

}  // namespace toolkit
