#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qelt {

class JavaClass;

// The Java side the bridge talks to: the classes it can find by qualified name. On a device this is
// the virtual machine; here the substitute native side defines its classes in it.
class AndroidRuntime {
public:
    static AndroidRuntime& instance();

    // Null when no class has that name.
    std::shared_ptr<JavaClass> findClass(std::string_view name) const;
    // A new, empty class under that name (replacing one defined before).
    std::shared_ptr<JavaClass> defineClass(std::string name);
    void removeClass(std::string_view name);
    // Forgets every class.
    void clear();

private:
    AndroidRuntime() = default;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<JavaClass>, std::less<>> classes_;
};

}  // namespace qelt
