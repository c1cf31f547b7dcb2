#!/usr/bin/python3
"""How far each channel's left-right balance in FM mode with --gm lies from FluidSynth's.

    bench/gm_peer_balance.py KELVORAN [SONG.mid ...]

Every channel of each song (by default three of Debian's) is rendered alone, its first 40
seconds, by Kelvoran (FM mode, --gm, the build's bank) and by FluidSynth (Debian's GM sound
font, no reverb or chorus); the balance is 20 log10(left / right) over the whole render, held
within +-40 dB so that a channel on one side only counts as 40 dB. Prints per song the mean
and the largest distance in dB, and each channel's balances.
"""
import array
import math
import os
import subprocess
import sys
import tempfile

import mido

SOUNDFONT = '/usr/share/sounds/sf2/FluidR3_GM.sf2'
# Three whose channels are not all panned: all ten, four of twelve, two of eight.
SONGS = ['/usr/share/games/openttd/baseset/openmsx/keep_on_rolling.mid',
         '/usr/share/games/openttd/baseset/openmsx/tttheme2.mid',
         '/usr/share/planetblupi/music/music002.mid']
SECONDS = 40
LIMIT = 40.0


def solo(song, channel, path):
    """The song with the channel messages of one channel only, cut after SECONDS."""
    midi = mido.MidiFile(song)
    out = mido.MidiFile(type=0, ticks_per_beat=midi.ticks_per_beat)
    track = mido.MidiTrack()
    elapsed, tempo, pending = 0.0, 500000, 0
    for m in mido.merge_tracks(midi.tracks):
        elapsed += mido.tick2second(m.time, midi.ticks_per_beat, tempo)
        pending += m.time
        if elapsed > SECONDS:
            break
        if m.type == 'set_tempo':
            tempo = m.tempo
        keep = (m.is_meta and m.type == 'set_tempo') or (not m.is_meta and
                                                         getattr(m, 'channel', -1) == channel)
        if keep:
            track.append(m.copy(time=pending))
            pending = 0
    for note in range(128):
        track.append(mido.Message('note_off', channel=channel, note=note, time=pending))
        pending = 0
    track.append(mido.MetaMessage('end_of_track', time=0))
    out.tracks.append(track)
    out.save(path)


def balance(wav):
    data = open(wav, 'rb').read()[44:]
    samples = array.array('h')
    samples.frombytes(data[:len(data) // 4 * 4])
    left = math.fsum(x * x for x in samples[0::2])
    right = math.fsum(x * x for x in samples[1::2])
    if left == 0 and right == 0:
        return None
    if right == 0:
        return LIMIT
    if left == 0:
        return -LIMIT
    return max(-LIMIT, min(LIMIT, 10 * math.log10(left / right)))


def run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    program = os.path.abspath(sys.argv[1])
    songs = sys.argv[2:] or SONGS
    with tempfile.TemporaryDirectory() as work:
        open(os.path.join(work, 'KELVORAN.CFG'), 'w').write('1,0,100\nspeech\n')
        for song in songs:
            channels = sorted({m.channel for t in mido.MidiFile(song).tracks for m in t
                               if m.type == 'note_on'})
            distances, lines = [], []
            for channel in channels:
                mid = os.path.join(work, 'solo.mid')
                solo(song, channel, mid)
                run([program, '--gm', '-M', 'fm', '-o', 'k.wav', 'solo.mid'], work)
                run(['fluidsynth', '-ni', '-q', '-R', '0', '-C', '0', '-r', '44100', '-F',
                     'f.wav', SOUNDFONT, 'solo.mid'], work)
                ours = balance(os.path.join(work, 'k.wav'))
                theirs = balance(os.path.join(work, 'f.wav'))
                if ours is None or theirs is None:
                    continue
                distances.append(abs(ours - theirs))
                lines.append(f'  channel {channel + 1:2}: {ours:+6.1f} dB, FluidSynth '
                             f'{theirs:+6.1f} dB')
            print(f'{os.path.basename(song)}: {len(distances)} channels, mean distance '
                  f'{sum(distances) / len(distances):.1f} dB, largest {max(distances):.1f} dB')
            print('\n'.join(lines))


if __name__ == '__main__':
    main()
