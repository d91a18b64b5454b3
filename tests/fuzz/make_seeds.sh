#!/usr/bin/env bash
# Writes the seed inputs of the fuzz harnesses into corpus/<harness>/.
# Deterministic: the same files every run. Inputs that fuzzing found worth
# keeping (minimised with -merge=1) sit beside them under names of their
# own and are left alone.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/corpus"

# seed <dir> <name> <printf format...>: one file from printf escapes.
seed() {
    local dir="$1" name="$2"
    shift 2
    mkdir -p "$dir"
    printf -- "$@" > "$dir/seed-$name"
}

# random_bytes <dir> <name> <seed> <count>: bytes from bash's generator,
# which repeats for the same seed.
random_bytes() {
    local dir="$1" name="$2" count="$4" i text=""
    RANDOM="$3"
    for ((i = 0; i < count; i++)); do text+="$(printf '\\x%02x' $((RANDOM % 256)))"; done
    mkdir -p "$dir"
    printf -- "$text" > "$dir/seed-$name"
}

# C interface: op bytes 0/1 init a handle, 7..15 run a frame (0x?7: slot ?),
# 2 reset, 3 deinit, 4 a refused frame; every value after an op is data.
random_bytes c_api random-1 1 600
random_bytes c_api random-2 2 2000
random_bytes c_api random-3 3 4000
seed c_api init-frames '\x00\x11\x00\x03\x40\x01\x20\x00\x40\x01\x40\x00\x00\x05\x30\x01\x30\x01\x07\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\xff\x00\x00\x00\x00\x07\xff\x02\x07\xff\x03\x04\x02'
seed c_api two-handles '\x00\x00\x00\x10\x00\x00\x07\xff\x01\x17\xff\x01\x07\xff\x01\x17\xff\x01\x12\x13\x07\xff'

seed xml_config plain 'threshold\0scale\0name\0id\0<?xml version="1.0"?>\n<config id="7">\n  <threshold>5</threshold>\n  <scale>0.25</scale>\n  <name>mot</name>\n</config>\n'
seed xml_config entities 'a\0b\0c\0d\0<r d="-3"><a> 12 </a><b>1e40</b><c>&lt;&amp;&#x41;</c><!-- c --><![CDATA[x]]></r>'
seed xml_config broken 'a\0b\0c\0d\0<r><a>1</r>'
seed xml_config numbers 'v\0v\0v\0v\0<r v="2147483648"><v>0x10</v><v>-2147483649</v><v>nan</v></r>'
seed xml_config empty 'x\0x\0x\0x\0'

seed detection_line mot '1,-1,794.2,47.5,71.2,174.8,67.5,-1,-1'
seed detection_line zwmot '12,3,100,200,180,320,0.875'
seed detection_line comment '  # frame,label,xmin,ymin,xmax,ymax,conf'
seed detection_line blanks ' \t 4 , 2 ,\t10,10 ,20, 20,1e-1 \r'
seed detection_line non-finite '1,1,inf,-inf,nan,0x1p4,+.5e-3'
seed detection_line extremes '10000000,6,-2147483648,2147483647,9e99,-0,1e-46'
seed detection_line short '1,2,3'
seed detection_line controls '1,1,\v1,\f2,3\0,4,0.5'

seed command_line track '--input\0det.txt\0--output\0-\0--format\0mot\0--label=3\0--width\0640\0--height=480'
seed command_line dump '--json\0--png\0out.png\0--nv12\0a.bin'
seed command_line odd '--\0-\0--help\0-h\0--label\0\0--width=99999999999999999999\0--format='

seed dump_report small '\x00name.bin\0\x40\x00\x30\x00\x02\x00\x00\x00\x08\x00\x00\x00\x0a\x00\x00\x00\x28\x00\x00\x00\x1e\x00\x00\x00\x66\x66\x66\x3f'
seed dump_report latin1-name '\x01caf\xe9\xff.bin\0\x10\x00\x10\x00\xff\xff\xff\xff'
seed dump_report wrong-size '\xffshort\0\x01\x02\x03'
seed dump_report big-image '\xf0x\0\xff\xff\x00\x00\xff\xff\x00\x00\x10\x00\x00\x00'

seed bounded_format ints '\x03\x00\x05\x02\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f'
random_bytes bounded_format random-1 11 200
random_bytes bounded_format random-2 12 400
seed bounded_format raw '\xffplain %% text %d'

# Frame reader: options byte (bit 0 zwmot, bit 4 standard input, bit 5/6 a
# longest / too long comment line first), label byte, then the file.
seed frame_source mot-file '\x00\x01# format=mot\n1,-1,10,10,40,80,0.9\n2,-1,12,10,40,80,0.8\n\n4,-1,1,1,5,5,1\n'
seed frame_source mot-out-of-order '\x00\x013,-1,1,1,5,5,0.5\n1,-1,2,2,5,5,0.5\n3,-1,4,4,5,5,0.5\n2,-1,1,1,5,5,x\n'
seed frame_source zwmot-stdin '\x11\x00# zwmot-scene\n1,1,10,10,50,50,0.9\n1,2,0,0,5,5,0.3\n2,6,1,1,9,9,nan\n'
seed frame_source stdin-descending '\x10\x012,-1,1,1,5,5,1\n1,-1,1,1,5,5,1\n'
seed frame_source marker-clash '\x01\x01# format=mot\n1,1,1,1,5,5,1\n'
seed frame_source longest-line '\x20\x011,-1,1,1,5,5,1\n'
seed frame_source too-long-line '\x70\x011,-1,1,1,5,5,1\n'

# Result writers: frame (4 bytes), count byte (doubled, signed), records.
random_bytes result_writers random-1 11 400
random_bytes result_writers random-2 12 1200
seed result_writers one-human '\x07\x00\x00\x00\x01\x0a\x00\x00\x00\x0b\x00\x00\x00\x30\x00\x00\x00\x40\x00\x00\x00\x00\x00\x40\x3f\x01\x00\x00\x00\x03\x00\x00\x00'

# Dataset: options byte (bit 0/1 a longest / too long line first, bit 2
# det/det.txt), then seqinfo.ini.
seed dataset_layout mot17 '\x00[Sequence]\nname=MOT17-02\nimDir=img1\nframeRate=30\nseqLength=600\nimWidth=1920\nimHeight=1080\nimExt=.jpg\n'
seed dataset_layout small '\x04[Sequence]\r\n imWidth = 640 \r\nimHeight=480\r\n'
seed dataset_layout odd-width '\x00imWidth=641\nimHeight=480\n'
seed dataset_layout no-height '\x00[Sequence]\nimWidth=+2\n'
seed dataset_layout longest '\x01imWidth=16384\nimHeight=2\n'
seed dataset_layout too-long '\x03imWidth=64\n'

# zwmot-track's command line: the seeds in corpus/track_run are word
# choices (even byte: option, odd byte: value; see TrackRunFuzz.cpp) and are
# kept as they are.
