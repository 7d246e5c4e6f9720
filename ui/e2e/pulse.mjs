// A private PulseAudio daemon for a browser test: its own folder and socket,
// a speaker and a microphone fed from a null sink, nothing shared with the
// user's sound server.
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function startPulse() {
  const dir = mkdtempSync(join(tmpdir(), 'velmaris-e2e-pulse-'));
  const server = `unix:${dir}/native`;
  const daemon = spawn(
    'pulseaudio',
    ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr',
      '-L', `module-native-protocol-unix socket=${dir}/native auth-anonymous=1`],
    {
      stdio: 'ignore',
      env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: `${dir}/config`, DBUS_SESSION_BUS_ADDRESS: 'disabled:' },
    },
  );
  const exited = new Promise((done) => daemon.once('exit', done));
  const clientEnv = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_SERVER: server };
  const pactl = (...args) => run('pactl', args, { env: clientEnv });
  const stop = async () => {
    if (daemon.exitCode === null && daemon.signalCode === null) {
      daemon.kill('SIGTERM');
      const timer = setTimeout(() => daemon.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(dir, { recursive: true, force: true });
  };
  const deadline = Date.now() + 10000;
  for (;;) {
    try {
      await pactl('info');
      break;
    } catch (error) {
      if (Date.now() > deadline || daemon.exitCode !== null) {
        await stop();
        throw new Error(`the PulseAudio daemon did not answer: ${error.message}`);
      }
      await sleep(50);
    }
  }
  await pactl('load-module', 'module-null-sink', 'sink_name=test_speaker', 'sink_properties=device.description=TestSpeaker');
  await pactl('load-module', 'module-null-sink', 'sink_name=mic_feed', 'sink_properties=device.description=MicFeed');
  await pactl('load-module', 'module-remap-source', 'master=mic_feed.monitor', 'source_name=test_mic', 'source_properties=device.description=TestMic');
  await pactl('set-default-sink', 'test_speaker');
  await pactl('set-default-source', 'test_mic');
  return { server, stop };
}
