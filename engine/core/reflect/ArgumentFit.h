#pragma once

#include <cstddef>

namespace qelt {

class Overload;

// The arguments of one call as the overload chooser (MethodInfo::choose) sees them, whatever
// form they come in (boxed values, a script's stack): how many a candidate receives, and how
// well each fits the candidate's parameter.
class ArgumentFit {
public:
    virtual ~ArgumentFit() = default;
    // How many arguments `candidate` receives.
    virtual std::size_t count(const Overload& candidate) const = 0;
    // How many of the last arguments may stand for arguments left out (a script's trailing nils).
    virtual std::size_t omittable() const { return 0; }
    // Whether the instance given suits the instance overload `candidate`.
    virtual bool takesInstance(const Overload& /*candidate*/) const { return true; }
    // How well argument `index` fits parameter `index` of `candidate`: 0 not at all, 1 by a
    // lenient conversion, up to 3 for an exact match.
    virtual int score(const Overload& candidate, std::size_t index) const = 0;

protected:
    ArgumentFit() = default;
    ArgumentFit(const ArgumentFit&) = default;
    ArgumentFit& operator=(const ArgumentFit&) = default;
};

}  // namespace qelt
