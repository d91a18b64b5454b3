"""The records of ZwMotV2.h, byte for byte, for ctypes and numpy.

The layouts are checked when the module is imported: a record whose size or
field offsets differ from the header's makes the import fail with the
record's name, before anything is handed to the library.
"""
import ctypes

import numpy as np

MOT_MAX_OBJECT_NUM = 210
MOT_CLASS_NUM = 7
MOT_HUMAN_KYPTS_SIZE = 168


class MotPoint(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("conf", ctypes.c_float)]


class MotVelocity(ctypes.Structure):
    _fields_ = [("vx", ctypes.c_float), ("vy", ctypes.c_float),
                ("norm", ctypes.c_float), ("anglurV", ctypes.c_float)]


class MotObject(ctypes.Structure):
    _fields_ = [
        ("xmin", ctypes.c_int32), ("ymin", ctypes.c_int32),
        ("xmax", ctypes.c_int32), ("ymax", ctypes.c_int32),
        ("conf", ctypes.c_float), ("label", ctypes.c_int32),
        ("id", ctypes.c_int32), ("userData", ctypes.c_int32),
        ("mass", MotPoint), ("headcenter", MotPoint),
        ("humanKypts", ctypes.c_uint8 * MOT_HUMAN_KYPTS_SIZE),
        ("velocity", MotVelocity),
        ("reserved0", ctypes.c_uint8 * 16),
        ("userFlag", ctypes.c_uint8),
        ("reserved1", ctypes.c_uint8 * 31),
    ]


class MotObjectList(ctypes.Structure):
    _fields_ = [("count", ctypes.c_int32),
                ("objs", MotObject * MOT_MAX_OBJECT_NUM),
                ("reserved", ctypes.c_uint8 * 28)]


class MotImageInfo(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("reserved0", ctypes.c_uint8 * 16),
                ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("reserved1", ctypes.c_uint8 * 16)]


class MotInitParam(ctypes.Structure):
    _fields_ = [("reserved", ctypes.c_uint8 * 64)]


class MotProcessParam(ctypes.Structure):
    _pack_ = 4  # the header packs this record to 4 bytes: objects at 28
    _fields_ = [("frameNumber", ctypes.c_uint64), ("frameStamp", ctypes.c_uint64),
                ("ibuf", ctypes.POINTER(MotImageInfo)), ("auxValue", ctypes.c_int32),
                ("objects", ctypes.POINTER(MotObjectList)),
                ("reserved", ctypes.c_uint8 * 20)]


# numpy view of one MotObject, for filling and reading whole lists at once.
OBJECT_DTYPE = np.dtype({
    "names": ["xmin", "ymin", "xmax", "ymax", "conf", "label", "id", "userData",
              "mass_x", "mass_y", "mass_conf", "headcenter_x", "headcenter_y",
              "headcenter_conf", "humanKypts", "velocity", "userFlag"],
    "formats": ["<i4", "<i4", "<i4", "<i4", "<f4", "<i4", "<i4", "<i4",
                "<i4", "<i4", "<f4", "<i4", "<i4", "<f4",
                ("u1", MOT_HUMAN_KYPTS_SIZE), ("<f4", 4), "u1"],
    "offsets": [0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 224, 256],
    "itemsize": 288,
})

# (record, size, {field: offset}) as the header lays them out.
_EXPECTED_LAYOUT = [
    (MotPoint, 12, {"x": 0, "y": 4, "conf": 8}),
    (MotVelocity, 16, {"vx": 0, "vy": 4, "norm": 8, "anglurV": 12}),
    (MotObject, 288, {"xmin": 0, "ymin": 4, "xmax": 8, "ymax": 12, "conf": 16, "label": 20,
                      "id": 24, "userData": 28, "mass": 32, "headcenter": 44,
                      "humanKypts": 56, "velocity": 224, "reserved0": 240,
                      "userFlag": 256, "reserved1": 257}),
    (MotObjectList, 60512, {"count": 0, "objs": 4, "reserved": 60484}),
    (MotImageInfo, 48, {"data": 0, "reserved0": 8, "width": 24, "height": 28,
                        "reserved1": 32}),
    (MotInitParam, 64, {"reserved": 0}),
    (MotProcessParam, 56, {"frameNumber": 0, "frameStamp": 8, "ibuf": 16, "auxValue": 24,
                           "objects": 28, "reserved": 36}),
]


def layout_errors(expected=None):
    """Every difference between the ctypes records and the header's layout."""
    errors = []
    for record, size, offsets in expected or _EXPECTED_LAYOUT:
        name = record.__name__
        if ctypes.sizeof(record) != size:
            errors.append(f"{name} is {ctypes.sizeof(record)} bytes, the header says {size}")
        for field, offset in offsets.items():
            actual = getattr(record, field).offset
            if actual != offset:
                errors.append(f"{name}.{field} is at offset {actual}, the header says {offset}")
    if OBJECT_DTYPE.itemsize != ctypes.sizeof(MotObject):
        errors.append(f"MotObject numpy view is {OBJECT_DTYPE.itemsize} bytes, "
                      f"the record {ctypes.sizeof(MotObject)}")
    return errors


def check_layout(expected=None):
    errors = layout_errors(expected)
    if errors:
        raise ImportError("zwmot: record layout does not match ZwMotV2.h: " + "; ".join(errors))


check_layout()
