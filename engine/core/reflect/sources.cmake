# The reflection registry, compiled into qelt_core.
set(QELT_REFLECT_SOURCES
  reflect/ClassBuilderBase.cpp
  reflect/ClassInfo.cpp
  reflect/MathReflection.cpp
  reflect/Registry.cpp
  reflect/TypeInfo.cpp
  reflect/Value.cpp)
